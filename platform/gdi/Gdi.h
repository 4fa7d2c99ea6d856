#pragma once
// Device contexts, bitmaps, pens, brushes, fonts, text, clipping, shapes, block transfers and icons:
// the subset of the original platform's drawing interface that the meter uses, with its names,
// values and structure layouts.
//
// Decisions this layer takes where the original leaves a choice:
// - Surfaces hold exact 24-bit colours in 32-bit pixels; nothing is quantised. New bitmaps start
//   black (all zero). Every "compatible" bitmap is a colour bitmap, whatever the DC (callers
//   always pass a screen-compatible DC). Monochrome bitmaps (CreateBitmap with 1 bit per pixel,
//   resources) hold only black and white; drawing into one keeps a pixel white when its colour
//   is nearer white than black.
// - A memory DC starts with a 1 x 1 stock bitmap selected, as on the original platform.
// - Default DC state: text black, background white, background mode OPAQUE, alignment
//   TA_LEFT | TA_TOP, viewport and brush origins (0, 0), no clip region, BLACK_PEN, WHITE_BRUSH
//   and the system font (12-pixel Liberation Sans, regular).
// - Clip regions and brush origins are in device coordinates, as on the original platform;
//   every other coordinate is logical (device = logical + viewport origin).
// - Glyphs are rendered by FreeType in mono mode (no anti-aliasing), so raster operations on text
//   see pure colours. "Arial" and every face this layer does not know map to Liberation Sans
//   (fonts-liberation2), weights from 600 up to its bold file. With a negative lfHeight the
//   character (em) height is |lfHeight| and tmHeight - tmInternalLeading = |lfHeight|; a
//   positive lfHeight is the cell height; 0 means a 12-pixel character height. Advances are the
//   font's own scaled to the size and rounded, so measuring never rasterises and text is drawn
//   exactly where it was measured. Faces and sizes are cached.
// - The extent of an empty string is {0, tmHeight}. DrawTextW of an empty string draws nothing
//   and returns tmHeight (never 0, which a checked caller would take for a failure). DT_VCENTER
//   and DT_BOTTOM act only with DT_SINGLELINE, as on the original platform.
// - Lines exclude their end point. PS_DASH (1-pixel pens only; wider dashed pens draw solid):
//   18 pixels on, 6 off, from the start of each line, the gaps painted in the background colour
//   when the background mode is OPAQUE. Wide pens are squares of the pen's width centred on the
//   path. Rectangle and Ellipse outlines are centred on the figure's edge; with a null pen the
//   interior covers the whole figure. Ellipses are the pixels whose centres lie inside the
//   ellipse inscribed in the rectangle, right and bottom excluded (the midpoint criterion).
// - Monochrome sources in raster operations act as a per-pixel bit selector (bit set = white),
//   independent of the destination's text and background colours. One generic ternary raster
//   operation engine covers every code; a block transfer is clipped to its source surface.
// - Monochrome pattern brushes take the DC's text colour for 0 bits and background colour for 1
//   bits when they are used.

#include <string>

#include "platform/gdi/GdiTypes.h"
#include "platform/gdi/Rects.h"

// Raster operations (ternary: bit (P << 2 | S << 1 | D) of the code's index byte).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000) | fore; }

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_NULL = 5;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;
constexpr UINT GDI_ERROR = 0xFFFFFFFF;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;

// Region kinds (GetClipBox, SelectClipRgn, IntersectClipRect, ExcludeClipRect).
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE FF_SWISS = 0x20;
constexpr int LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPFILEHEADER) == 14);

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;

// Device contexts and objects.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deleting a selected object is allowed: the DC keeps using it until it is deselected. Stock
// objects are never deleted.
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Rows of `bits` are padded to 16 bits; 1 bit per pixel (bit 7 leftmost, 1 = white) or 32
// (0x00RRGGBB).
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// 24 or 32 bits per pixel, bottom-up (positive height) or top-down; rows padded to 32 bits. The
// bits stay the caller's view of the bitmap: GDI output into it shows there at once.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);

// Copies rows of a bitmap into `bits` as a DIB of 24 or 32 bits per pixel (bottom-up for a positive
// height in `info`, top-down for a negative one); returns the number of rows copied.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);

HBRUSH CreateSolidBrush(COLORREF colour);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HPEN CreatePen(int style, int width, COLORREF colour);
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* rect);
int GetRgnBox(HRGN region, LPRECT rect);

// Colours, modes and alignment: each returns the previous setting.
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
UINT SetTextAlign(HDC dc, UINT align);
UINT GetTextAlign(HDC dc);

BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin);

// Clipping. Rectangles are logical; regions are device coordinates.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
// 1 and a copy in `region` when the DC has a clip region, 0 when it has none, -1 on error.
int GetClipRgn(HDC dc, HRGN region);
// A copy of the region becomes the clip region; null removes clipping.
int SelectClipRgn(HDC dc, HRGN region);
// Logical bounding box of what can be drawn (clip region, visible area and surface).
int GetClipBox(HDC dc, LPRECT rect);
BOOL RectVisible(HDC dc, const RECT* rect);

// Pixels and shapes.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
BOOL LineTo(HDC dc, int x, int y);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT* rect);

// Block transfers.
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rop);
// Where the mask bit is 1 the foreground code ((rop4 >> 16) & 0xFF) applies, where it is 0 the
// background code (rop4 >> 24).
BOOL MaskBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
             int sourceY, HBITMAP mask, int maskX, int maskY, DWORD rop4);
// Copies every source pixel whose colour is not `transparent`; sizes may differ (nearest pixel).
BOOL TransparentImage(HDC destination, int x, int y, int width, int height, HANDLE source,
                      int sourceX, int sourceY, int sourceWidth, int sourceHeight,
                      COLORREF transparent);

// Fonts and text.
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit,
                           LPINT partialExtents, LPSIZE size);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const int* spacing);
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

// Icons. An icon is an AND mask and an XOR image: with a colour image the mask is monochrome of
// the icon's size; without one the mask is twice the height (AND above, XOR below).
HICON CreateIconIndirect(PICONINFO info);
BOOL DestroyIcon(HICON icon);
// The two bitmaps handed out are new copies that the caller deletes.
BOOL GetIconInfo(HICON icon, PICONINFO info);
// Natural size only (width and height 0): destination = (destination AND mask) XOR image.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step,
                HBRUSH flickerFreeBrush, UINT flags);

namespace platform::gdi {
// Number of live GDI objects and DCs (stock objects excluded): tests show that nothing leaks.
std::size_t liveObjectCount();
}  // namespace platform::gdi

// Bitmaps and icons of a module's resources (the registry of platform/kernel/Resources.h): a
// bitmap is stored as a packed DIB (info header, palette, rows bottom-up padded to 32 bits), an
// icon as the image of an icon file (info header of twice the height, palette, XOR rows, AND
// rows). A monochrome icon loads as a mask-only icon. An icon asked for at another size than its
// own is scaled to the nearest pixel; size 0 x 0 is its own size.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
