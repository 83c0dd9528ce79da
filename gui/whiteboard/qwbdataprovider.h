#ifndef QWBDATAPROVIDER_H
#define QWBDATAPROVIDER_H

class MlDocFactory;
class QCWareManager;
class WEXAHttpClient;

// The services a board borrows from the module that made it: the document
// factory, the courseware manager and the HTTP client of image uploads,
// shared by every board and courseware view of that module. The whiteboard
// view manager implements it; a board frees nothing it gets. Called on the
// GUI thread.
class QWBDataProvider
{
public:
    virtual ~QWBDataProvider() = default;
    virtual MlDocFactory *documentFactory() = 0;
    virtual QCWareManager *courseWareManager() = 0;
    virtual WEXAHttpClient *httpClient() = 0;
};

#endif // QWBDATAPROVIDER_H
