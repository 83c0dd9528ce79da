#include <wexaapplication.h>

int main(int argc, char **argv)
{
    WEXAApplication app(argc, argv);
    return 0;
}
