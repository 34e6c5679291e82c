#pragma once
// What both windows of the program share: the texts, the defaults and the
// layout of the main window, drawn for 96 pixels per inch. The Qt window
// (Linux) and the Win32 window (Windows) build their controls from this.

#include <array>
#include <exception>
#include <new>
#include <string>
#include <string_view>

namespace strakel::ui {

inline constexpr std::string_view ApplicationTitle = "Strakel";
inline constexpr std::string_view WindowCaption = "Delphi DFM Property remover";
inline constexpr std::string_view FolderLabelCaption = "Folder:";
inline constexpr std::string_view NamesLabelCaption = "Names of properties to be removed:";
inline constexpr std::string_view SubfoldersCaption = "Scan subdirectories";
inline constexpr std::string_view StartCaption = "Start";
inline constexpr std::string_view CloseCaption = "Close";

inline constexpr std::string_view DefaultFolder = "c:\\my project";
inline constexpr bool DefaultScanSubfolders = true;
inline constexpr std::array<std::string_view, 4> SampleNames = {"PropertyName1", "PropertyName2", "...",
                                                                "PropertyNameN"};

inline constexpr std::array<std::string_view, 13> HelpLines = {
    "Some times you need to delete one or more properties from Delphi DFM files.",
    "Not an easy task if your project consists of hundreds of them.",
    "",
    "This utility allows you to do such work fast and easy. Just specify folder name, check",
    "whether you want to process subfolders, and enter list of properties to be removed.",
    "Then, click Start button.",
    "",
    "For every changed file utility will create backup copy in the same folder.",
    "",
    "Questions and suggestions are welcome in the project's issue tracker.",
    "Strakel is free software, released under the MIT License.",
    " ",
    " ",
};

// The window's font, and the height of the text "0" in it at 96 pixels per
// inch: the layout below is scaled by (that height on the screen) / 13.
inline constexpr std::string_view FontFamily = "MS Sans Serif";
inline constexpr int FontPointSize = 8;
inline constexpr int DesignTextHeight = 13;

inline constexpr int ClientWidth = 464;
inline constexpr int ClientHeight = 343;

struct ControlBox {
    std::string_view Name;
    int Left, Top, Width, Height;
};

// Every control with its place at 96 pixels per inch, in tab order for the
// six that take the focus (edPath, chbxSubFolders, mPropList, Button2,
// Button1, Memo1), the labels and shapes after them.
inline constexpr std::array<ControlBox, 11> ControlBoxes = {{
    {"edPath", 8, 184, 449, 21},
    {"chbxSubFolders", 8, 208, 129, 17},
    {"mPropList", 8, 248, 369, 89},
    {"Button2", 384, 248, 75, 25},
    {"Button1", 384, 280, 75, 25},
    {"Memo1", 8, 8, 449, 155},
    {"Label1", 8, 168, 32, 13},
    {"Label2", 8, 232, 168, 13},
    {"Shape1", 416, 312, 41, 9},
    {"Shape2", 416, 320, 41, 9},
    {"Shape3", 416, 328, 41, 9},
}};

struct Rgb {
    unsigned char Red, Green, Blue;
};
inline constexpr Rgb HelpMemoColour = {0xE6, 0xE4, 0xCC};
// Shape1, Shape2 and Shape3, top to bottom.
inline constexpr std::array<Rgb, 3> ShapeColours = {{{255, 255, 255}, {255, 0, 0}, {255, 255, 255}}};

// The text of the application-wide error box: the message with "."
// appended unless it is empty or ends in a character whose code is that of
// "." or lower. Every byte of a multi-byte or double-byte character is
// above ".", so the last byte decides as the character's first byte would.
inline std::string ErrorBoxText(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
    return message;
}

// The message of the error being handled, for the error box: call it only
// from within a catch block. Memory running out has no message of its own.
inline std::string MessageOfHandledError() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {}
    return std::string();
}

}  // namespace strakel::ui
