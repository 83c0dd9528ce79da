#ifndef LISTTAGS_H
#define LISTTAGS_H

// Log tags of the user list and the whiteboard page list (the courseware
// list's are in core/kit/voguikit.h).
namespace VoTag {
constexpr char UListModel[] = "ulistmodel";       // user records and models
constexpr char UListView[] = "ulistview";         // user lists and their painter
constexpr char UListMgr[] = "ulistmgr";           // the user list manager
constexpr char WBPageList[] = "wbpagelist";       // whiteboard page lists
constexpr char WBPageListMgr[] = "wbpagelistmgr"; // the page list manager
} // namespace VoTag

#endif // LISTTAGS_H
