/*
 * Returns one constant style sheet whose rules find widgets by object name or class, so renaming a
 * widget silently drops its look.
 */
#include "ui/StyleBook.h"

namespace vv {

QString styleBook()
{
    // Style sheets write the :: of a namespace as --, so vv--ToolButton matches vv::ToolButton.
    // Its state rules are equally specific and the later one wins: pressed must follow hover to
    // show.
    return QStringLiteral(R"(
#Panel1, #StatusBar1, #StatusBar2 {
    background: #e9ebef;
    border: none;
}
#Panel1 { border-bottom: 1px solid #c4c8cf; }
#StatusBar1 { border-top: 1px solid #c4c8cf; }
#StatusBar2 { border-top: 1px solid #d6d9de; }
#pnlMain { background: #1b1c1f; }
#pnlThumb { background: #2a2c30; }
#pnlThumRight { background: #e9ebef; }
#lblBanme, #lblOkisa { color: #1d3a66; }
#lblFilmei { color: #202428; font-weight: bold; }
#lblFullPath { color: #3a3f46; }
vv--ToolButton {
    border: 1px solid transparent;
    border-radius: 3px;
    color: #202428;
}
vv--ToolButton:hover { background: #d4e4fa; border-color: #8fb3e6; }
vv--ToolButton:pressed { background: #b7d0f3; }
vv--ToolButton:focus { border-color: #5b8fd6; }
#pnlThumLeft QToolButton, #pnlThumRight QToolButton {
    border: 1px solid #c4c8cf;
    background: #f4f5f7;
    font-size: 10px;
}
#pnlThumLeft QToolButton:hover, #pnlThumRight QToolButton:hover { background: #d4e4fa; }
)");
}

} // namespace vv
