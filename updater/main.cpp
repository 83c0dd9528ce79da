#include "pvupdate.h"

int main(int argc, char **argv)
{
    PvUpdate app(argc, argv);
    return 0;
}
