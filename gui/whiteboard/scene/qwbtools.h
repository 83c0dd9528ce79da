#ifndef QWBTOOLS_H
#define QWBTOOLS_H

// The board's tool values (its currentTool) and tool-button mask bits. Tool
// values and mask bits share one bit space: a tool keeps its place in a new
// mask only when its own bit is in it.
namespace QWBTool {

enum Tool {
    None = 0,
    Select = 0x1,
    Laser = 0x2,
    Pencil = 0x4,
    Line = 0x8,
    DashLine = 0x10,
    Arrow = 0x20,
    Rectangle = 0x40,
    Ellipse = 0x80,
    IsoTriangle = 0x100,
    RightTriangle = 0x200,
    Text = 0x800,
    Erase = 0x400000
};

enum Button {
    CursorButton = 0x1,
    LaserSubAction = 0x2,
    PencilDefault = 0x4,
    LinesButton = 0x8,
    ShapesButton = 0x40,
    ImageButton = 0x400,
    TextButton = 0x800,
    ColorButton = 0x1000,
    ThicknessButton = 0x2000,
    UndoButton = 0x4000,
    RedoButton = 0x8000,
    DeleteButton = 0x10000,
    ClearButton = 0x20000,
    ScreenShotButton = 0x40000,
    ZoomButton = 0x80000,
    LockButton = 0x100000,
    ToolboxButton = 0x200000,
    EraseButton = 0x400000
};

// The item kind a press with tool draws, 0 for tools that draw nothing.
inline int drawKind(int tool)
{
    switch (tool) {
    case Pencil: return 1;
    case Line: return 2;
    case DashLine: return 3;
    case Arrow: return 4;
    case Rectangle: return 5;
    case Ellipse: return 6;
    case IsoTriangle: return 7;
    case RightTriangle: return 8;
    case Text: return 9;
    default: return 0;
    }
}

} // namespace QWBTool

#endif // QWBTOOLS_H
