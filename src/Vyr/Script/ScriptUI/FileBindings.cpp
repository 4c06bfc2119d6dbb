// Lua members of the file selector and the drop area.
#include "Vyr/Script/Binding/LuaBinding.h"
#include "Vyr/Script/ScriptUI/DnDArea.h"
#include "Vyr/Script/ScriptUI/FileSelector.h"
#include "Vyr/Script/ScriptUI/ScriptUiBindings.h"
#include "Vyr/Script/ScriptUI/WidgetColourAccessors.h"

#include <lua.hpp>

#include <stdexcept>

namespace vyr::ScriptUI
{
namespace
{
using lua::AnyValue;

// Callbacks: any value is kept (nil included); reading gives it back, nil before the first assignment.
template <typename W, ScriptCallback W::*Member> void FileSetCallback(W& w, AnyValue value)
{
    (w.*Member).Set(value.state, value.index);
}
// This is registered as a plain Lua function rather than through a typed wrapper, so it does its
// own argument check before touching the object. The member pointer is a template argument, which
// gives each callback member its own function with no lookup at run time.
template <typename W, ScriptCallback W::*Member> int FileGetCallback(lua_State* state)
{
    // The count is tested first, then the class, and the conversion below relies on both.
    // luaL_error leaves by Lua's error route and does not come back, so the line after it runs
    // only for a matching object.
    if (lua_gettop(state) != 1 || !lua::IsObjectOf(state, 1, lua::ClassOf<W>()))
        return luaL_error(state, "No matching overload found, candidates:\nany callback(%s)", lua::ClassOf<W>().name);
    (lua::detail::ObjectFromValue<W>(state, 1)->*Member).Push(state);
    // The number of results on the stack: Push has to leave one value there even when no callback
    // was assigned.
    return 1;
}

using FS = FileSelector;

String FileGetBasePath(FS& f)
{
    return f.GetBasePath();
}
// A return from here does not mean the path was taken. A refused path is only logged, and during a
// realtime block the verdict comes later, so a script that reads basepath straight after assigning
// it can still get the old value.
void FileSetBasePath(FS& f, const String& path)
{
    f.SetBasePath(path);
}
String FileGetFilePath(FS& f)
{
    return f.GetFilePath();
}
// This differs from basepath in that a folder is not demanded, and in that the stored value also
// changes when the user picks a file in the view.
void FileSetFilePath(FS& f, const String& path)
{
    f.SetFilePath(path);
}
String FileGetFileType(FS& f)
{
    return f.GetFileType();
}
// One string holds all the patterns and is stored without a check; the view builds both its
// listing filter and its selection filter from it.
void FileSetFileType(FS& f, const String& patterns)
{
    f.SetFileType(patterns);
}
int FileGetColumnWidth(FS& f)
{
    return f.GetColumnWidth();
}
void FileSetColumnWidth(FS& f, int width)
{
    f.SetColumnWidth(width);
}
int FileGetRowHeight(FS& f)
{
    return f.GetRowHeight();
}
void FileSetRowHeight(FS& f, int height)
{
    f.SetRowHeight(height);
}
int FileGetScrollBarThickness(FS& f)
{
    return f.GetScrollBarThickness();
}
void FileSetScrollBarThickness(FS& f, int thickness)
{
    f.SetScrollBarThickness(thickness);
}
float FileGetFontSize(FS& f)
{
    return f.GetFontSize();
}
// Zero or less is stored like any other size and stands for the default height when the view's
// font is put together.
void FileSetFontSize(FS& f, float size)
{
    f.SetFontSize(size);
}
String FileGetFont(FS& f)
{
    return f.GetFont();
}
// An empty name with a positive size gives the default font at that size.
void FileSetFont(FS& f, const String& name)
{
    f.SetFont(name);
}
bool FileGetDisplayExtension(FS& f)
{
    return f.GetDisplayExtension();
}
void FileSetDisplayExtension(FS& f, bool show)
{
    f.SetDisplayExtension(show);
}
bool FileGetAllowDnD(FS& f)
{
    return f.GetAllowDnD();
}
void FileSetAllowDnD(FS& f, bool allow)
{
    f.SetAllowDnD(allow);
}
bool FileGetInvert(FS& f)
{
    return f.GetInvertColourOnSelection();
}
void FileSetInvert(FS& f, bool invert)
{
    f.SetInvertColourOnSelection(invert);
}
// The style is held as one flag, and both words returned here are accepted by the setter, so a
// value read can be assigned back. They are string literals, so the pointer stays valid.
const char* FileGetFillStyle(FS& f)
{
    return f.IsSolidFill() ? "solid" : "gloss";
}
/** Only the first five characters count. */
void FileSetFillStyle(FS& f, const String& style)
{
    // A view on the argument's own characters, without a copy; it must not outlive this call.
    const std::string_view text(style.CStr(), style.Length());
    // substr shortens itself to the text's length, so a short or empty style is compared as it is
    // and ends in the throw. For example "glossy" is cut to "gloss" and accepted, while "glo" and
    // "Gloss" are refused and the stored fill stays as it was.
    if (text.substr(0, 5) == "gloss")
        f.SetSolidFill(false);
    else if (text.substr(0, 5) == "solid")
        f.SetSolidFill(true);
    else
        throw std::runtime_error("not a valid fillStyle: 'gloss' or 'solid'");
}
// The step is only queued: the view carries it out later, and the file path changes when its
// message comes back, not before this returns.
void FilePrevious(FS& f)
{
    f.SelectPrevious();
}
void FileNext(FS& f)
{
    f.SelectNext();
}

String FileGetAreaImage(DnDArea& a)
{
    return a.GetImage();
}
void FileSetAreaImage(DnDArea& a, const String& name)
{
    a.SetImage(name);
}
String FileGetDroppingImage(DnDArea& a)
{
    return a.GetDroppingImage();
}
void FileSetDroppingImage(DnDArea& a, const String& name)
{
    a.SetDroppingImage(name);
}
const char* FileGetDroppedPath(DnDArea& a)
{
    return a.GetFilePath();
}
int FileGetAcceptedFileFormat(DnDArea& a)
{
    return a.GetAcceptedFileFormat();
}
void FileSetAcceptedFileFormat(DnDArea& a, int format)
{
    a.SetAcceptedFileFormat(format);
}
} // namespace

// Colours share one accessor pair, told apart by the colour id in the template arguments. The
// dropped path is registered without a setter, and the callback goes in as a raw property because
// it takes any Lua value.
void RegisterDnDAreaClass(lua_State* state)
{
    using A = DnDArea;
    lua::ClassRegistration(state, lua::ClassOf<A>(), "DnDArea", &lua::ClassOf<Widget>())
        .RawProperty<&FileSetCallback<A, &A::fileDropped>>("fileDropped", &FileGetCallback<A, &A::fileDropped>)
        .Property<&GetColour<A::kBackgroundColourId>, &SetColour<A::kBackgroundColourId>>("backgroundColour")
        .Property<&GetColour<A::kDroppingColourId>, &SetColour<A::kDroppingColourId>>("droppingColour")
        .Property<&FileGetAreaImage, &FileSetAreaImage>("image")
        .Property<&FileGetDroppingImage, &FileSetDroppingImage>("droppingImage")
        .Property<&FileGetDroppedPath, nullptr>("filepath")
        .Property<&FileGetAcceptedFileFormat, &FileSetAcceptedFileFormat>("acceptedFileFormat")
        .Global("DnDArea");
    // Ties the C++ runtime type to the same class descriptor that the callback getter tests its
    // argument against.
    lua::RegisterDynamicClass(state, typeid(A), lua::ClassOf<A>());
}

// The member names are what scripts write, so their mixed spelling ("basepath" but "columnWidth")
// has to stay. "prev" and "next" are functions, while the rest are properties.
void RegisterFileSelectorClass(lua_State* state)
{
    lua::ClassRegistration(state, lua::ClassOf<FS>(), "FileSelector", &lua::ClassOf<Widget>())
        .Property<&FileGetBasePath, &FileSetBasePath>("basepath")
        .Property<&FileGetFilePath, &FileSetFilePath>("filepath")
        .Property<&FileGetFileType, &FileSetFileType>("filetype")
        .Property<&FileGetColumnWidth, &FileSetColumnWidth>("columnWidth")
        .Property<&FileGetRowHeight, &FileSetRowHeight>("rowHeight")
        .Property<&FileGetScrollBarThickness, &FileSetScrollBarThickness>("scrollBarThickness")
        .RawProperty<&FileSetCallback<FS, &FS::pathSelected>>("pathSelected", &FileGetCallback<FS, &FS::pathSelected>)
        .RawProperty<&FileSetCallback<FS, &FS::pathActivated>>("pathActivated", &FileGetCallback<FS, &FS::pathActivated>)
        .Property<&GetColour<FS::kTextColourId>, &SetColour<FS::kTextColourId>>("textColour")
        .Property<&GetColour<FS::kBackgroundColourId>, &SetColour<FS::kBackgroundColourId>>("backgroundColour")
        .Property<&GetColour<FS::kHighlightColourId>, &SetColour<FS::kHighlightColourId>>("highlightColour")
        .Property<&FileGetFontSize, &FileSetFontSize>("fontSize")
        .Property<&FileGetFont, &FileSetFont>("font")
        .Property<&FileGetDisplayExtension, &FileSetDisplayExtension>("displayExtension")
        .Property<&FileGetAllowDnD, &FileSetAllowDnD>("allowDnD")
        .Property<&GetColour<FS::kArrowColourId>, &SetColour<FS::kArrowColourId>>("arrowColour")
        .Property<&GetColour<FS::kScrollBarThumbColourId>, &SetColour<FS::kScrollBarThumbColourId>>(
            "scrollBarThumbColour")
        .Property<&GetColour<FS::kScrollBarBackgroundColourId>, &SetColour<FS::kScrollBarBackgroundColourId>>(
            "scrollBarBackgroundColour")
        .Property<&GetColour<FS::kScrollBarTrackColourId>, &SetColour<FS::kScrollBarTrackColourId>>(
            "scrollBarTrackColour")
        .Property<&FileGetFillStyle, &FileSetFillStyle>("fillStyle")
        .Property<&FileGetInvert, &FileSetInvert>("invertColourOnSelection")
        .Function<&FilePrevious>("prev")
        .Function<&FileNext>("next")
        .Global("FileSelector");
    lua::RegisterDynamicClass(state, typeid(FS), lua::ClassOf<FS>());
}
} // namespace vyr::ScriptUI
