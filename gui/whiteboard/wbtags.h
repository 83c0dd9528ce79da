#ifndef WBTAGS_H
#define WBTAGS_H

// Log tags of the whiteboard (its view manager's and tool buttons' are in
// core/kit/voguikit.h).
namespace VoTag {
constexpr char WhiteBd[] = "qwhitebd";        // the board
constexpr char WBScene[] = "qwbscene";        // its scene and the scene's input
constexpr char WBItem[] = "qwbitem";          // items and their records
constexpr char WBPath[] = "qwbpath";          // pencil strokes
constexpr char WBText[] = "qwbtext";          // text items
constexpr char WBImage[] = "qwbimage";        // image items
constexpr char WBAddCmd[] = "qwbaddcmd";      // undo steps that add items
constexpr char WBDelCmd[] = "qwbdelcmd";      // undo steps that remove items
constexpr char WBEditCmd[] = "qwbeditcmd";    // undo steps that edit items
constexpr char WBFormArea[] = "qwbformarea";  // the form area
constexpr char WBToolBox[] = "qwbtoolbox";    // the tool box
constexpr char UploadWait[] = "upwait";       // the upload panel
constexpr char CWare[] = "qcware";            // course ware documents
constexpr char CWareMgr[] = "qcwaremgr";      // their manager
constexpr char WBEventDisp[] = "wbevdisp";    // the view's event dispatcher
constexpr char ScreenShot[] = "scshot";       // the screen capture overlay
} // namespace VoTag

#endif // WBTAGS_H
