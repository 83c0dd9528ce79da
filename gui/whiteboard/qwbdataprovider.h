#ifndef QWBDATAPROVIDER_H
#define QWBDATAPROVIDER_H

class MlDocFactory;
class QCWareManager;
class QNetworkAccessManager;

// The services a board borrows from the module that made it: the document
// factory, the courseware manager and the network manager of image uploads,
// shared by every board and courseware view of that module. The whiteboard
// view manager implements it; a board frees nothing it gets. Called on the
// GUI thread.
class QWBDataProvider
{
public:
    virtual ~QWBDataProvider() = default;
    virtual MlDocFactory *documentFactory() = 0;
    virtual QCWareManager *courseWareManager() = 0;
    virtual QNetworkAccessManager *networkAccessManager() = 0;
};

#endif // QWBDATAPROVIDER_H
