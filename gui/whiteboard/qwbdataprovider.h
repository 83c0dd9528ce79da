#ifndef QWBDATAPROVIDER_H
#define QWBDATAPROVIDER_H

class MlDocFactory;
class QCWareManager;

// The services a board borrows from the module that made it: the document
// factory and the courseware manager, shared by every board and courseware
// view of that module. The whiteboard view manager implements it; a board
// frees nothing it gets. Called on the GUI thread.
class QWBDataProvider
{
public:
    virtual ~QWBDataProvider() = default;
    virtual MlDocFactory *documentFactory() = 0;
    virtual QCWareManager *courseWareManager() = 0;
};

#endif // QWBDATAPROVIDER_H
