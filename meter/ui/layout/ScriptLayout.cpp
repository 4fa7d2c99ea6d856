/*
 * Builds a tree of named rectangles from a script definition, creates the display elements that
 * fill them, and places them again on request. The constructor and relayout() walk the same
 * entries; both hand each entry to an arranger, whose measure() asks an element for its size or
 * recurses into a group's children. Frames and elements sit in two maps under the same names, and
 * a group has a frame but no element. While building, entries must come in dependency order,
 * because "Of" and "Move" find only frames that already exist. The window layout gets the
 * elements' rectangles after the whole walk.
 */
#include "meter/ui/layout/ScriptLayout.h"

#include "meter/core/FatalCheck.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/WindowInterface.h"
#include "meter/ui/cegui/ScreenDc.h"
#include "meter/ui/elements/ScriptGuiElement.h"
#include "meter/ui/layout/ElementFactories.h"
#include "meter/ui/layout/ScriptElementArranger.h"
#include "meter/ui/layout/ScriptLayoutParsing.h"

namespace Ui {

// The two passes over a definition: the create pass when the layout is built, the relayout pass
// on request. Each step places one entry with a short-lived arranger of its kind.
class ScriptLayout::Impl {
public:
    using Element = ScriptLayoutParsing::Element;

    static void createLayoutElement(ScriptLayout& layout, const ScriptRef& entry,
                                    LayoutElement& parent, HDC dc, std::optional<RECT>& united);
    static void relayoutLayoutElement(ScriptLayout& layout, const ScriptRef& entry,
                                      LayoutElement& parent, HDC dc, std::optional<RECT>& united);

private:
    class Arranger;
    class CreateArranger;
    class MoveArranger;
    class RelayoutArranger;

    template <class Step>
    static SIZE placeGroup(ScriptLayout& layout, const ScriptRef& entry, LayoutElement& frame,
                           HDC dc, Step step);
    static SIZE measureElement(ScriptLayout& layout, const std::wstring& name, HDC dc, int width,
                               int height);
    static ScriptGuiElement& createElement(ScriptLayout& layout, const Element& element,
                                           const ScriptRef& entry);
    static void widen(std::optional<RECT>& united, const RECT& rect);
};

// "Of" resolves to a frame of the layout, wherever the entry being placed stands.
class ScriptLayout::Impl::Arranger : public ScriptElementArranger {
public:
    explicit Arranger(ScriptLayout& layout) : m_layout(layout) {}

    // Gives the frame's rectangle as it stands at this moment. In the create pass a later entry
    // has no frame yet and this throws; in the relayout pass it has one, still with its previous
    // rectangle.
    RECT rectOf(const std::wstring& name) override {
        const auto found = m_layout.m_layoutElements.find(name);
        if (found == m_layout.m_layoutElements.end()) {
            throw ScriptError("UiScriptLayout: 'Of' layout element doesn't exist");
        }
        return absoluteRect(found->second);
    }

protected:
    ScriptLayout& m_layout;
};

// Measures an entry that is being built. The element is created here, after its edges are worked
// out and before it is aligned, because its size has to come from the element itself.
class ScriptLayout::Impl::CreateArranger : public Arranger {
public:
    CreateArranger(ScriptLayout& layout, LayoutElement& frame, LayoutElement& parent,
                   const Element& element, const ScriptRef& entry, HDC dc)
        : Arranger(layout),
          m_frame(frame),
          m_parent(parent),
          m_element(element),
          m_entry(entry),
          m_dc(dc) {}

    SIZE measure(int left, int top, int right, int bottom) override {
        if (m_element.isGroup) {
            // The children are placed inside the group's edges, a provisional frame that the
            // group's final rectangle replaces.
            m_frame.rect = toLocal(m_parent, RECT{left, top, right, bottom});
            // The children keep their offsets when the group's frame is replaced. With edges
            // 10..210 and one child at local 0..60 the group measures 60 wide; aligned right it
            // becomes 150..210, and the child then lies at 150..210 too.
            return placeGroup(m_layout, m_entry, m_frame, m_dc, &Impl::createLayoutElement);
        }
        // Width and height can be negative, as the edges may cross: in bounds of 0..100, a left
        // margin of 70 and a right margin of 50 give edges 70 and 50, a width of -20.
        return createElement(m_layout, m_element, m_entry)
            .layoutSize(m_dc, right - left, bottom - top);
    }

private:
    LayoutElement& m_frame;
    LayoutElement& m_parent;
    const Element& m_element;
    ScriptRef m_entry;
    HDC m_dc;
};

// Measures an entry that an earlier one has already built. An element is asked for its size again,
// since the new edges may offer it a different width or height.
class ScriptLayout::Impl::MoveArranger : public Arranger {
public:
    MoveArranger(ScriptLayout& layout, LayoutElement& frame, const Element& element, HDC dc)
        : Arranger(layout), m_frame(frame), m_element(element), m_dc(dc) {}

    SIZE measure(int left, int top, int right, int bottom) override {
        // A Move entry never has isGroup set, so the lack of an element under this name is what
        // tells a group.
        if (m_layout.m_elements.count(m_element.name) == 0) {
            // A moved group keeps the size it has.
            return SIZE{m_frame.rect.right - m_frame.rect.left,
                        m_frame.rect.bottom - m_frame.rect.top};
        }
        return measureElement(m_layout, m_element.name, m_dc, right - left, bottom - top);
    }

private:
    LayoutElement& m_frame;
    const Element& m_element;
    HDC m_dc;
};

// Serves Name and Move entries alike in the relayout pass and creates nothing, so pointers to
// elements held elsewhere, such as those in m_keyElements, stay good.
class ScriptLayout::Impl::RelayoutArranger : public Arranger {
public:
    RelayoutArranger(ScriptLayout& layout, LayoutElement& frame, LayoutElement& parent,
                     const Element& element, const ScriptRef& entry, HDC dc)
        : Arranger(layout),
          m_frame(frame),
          m_parent(parent),
          m_element(element),
          m_entry(entry),
          m_dc(dc) {}

    SIZE measure(int left, int top, int right, int bottom) override {
        if (m_element.isGroup) {
            m_frame.rect = toLocal(m_parent, RECT{left, top, right, bottom});
            return placeGroup(m_layout, m_entry, m_frame, m_dc, &Impl::relayoutLayoutElement);
        }
        // The group's own entry comes before its Move entry, so the frame read here has already
        // been written in this pass.
        if (m_element.isMove && m_layout.m_elements.count(m_element.name) == 0) {
            return SIZE{m_frame.rect.right - m_frame.rect.left,
                        m_frame.rect.bottom - m_frame.rect.top};
        }
        return measureElement(m_layout, m_element.name, m_dc, right - left, bottom - top);
    }

private:
    LayoutElement& m_frame;
    LayoutElement& m_parent;
    const Element& m_element;
    ScriptRef m_entry;
    HDC m_dc;
};

// Runs `step`, one of the two pass functions, on each child with `frame` as its parent. Only the
// extent of the box around the children is returned, not its position: children at 10..50 and
// 40..90 give a width of 80. Nested groups come back here through step, arrange() and measure().
template <class Step>
SIZE ScriptLayout::Impl::placeGroup(ScriptLayout& layout, const ScriptRef& entry,
                                    LayoutElement& frame, HDC dc, Step step) {
    std::optional<RECT> united;
    entry[L"Group"].requireElements(
        [&](const ScriptRef& child) { step(layout, child, frame, dc, united); });
    return united ? SIZE{united->right - united->left, united->bottom - united->top} : SIZE{0, 0};
}

// The name must belong to a built element, since at() throws std::out_of_range otherwise; callers
// deal with groups first.
SIZE ScriptLayout::Impl::measureElement(ScriptLayout& layout, const std::wstring& name, HDC dc,
                                        int width, int height) {
    return layout.m_elements.at(name)->layoutSize(dc, width, height);
}

ScriptGuiElement& ScriptLayout::Impl::createElement(ScriptLayout& layout, const Element& element,
                                                    const ScriptRef& entry) {
    // A missing and an empty "Type" count the same: the entry's name then has to be the text of a
    // kind.
    const std::wstring& kind =
        element.type && !element.type->empty() ? *element.type : element.name;
    const ElementFactoryEntry* factory = findElementFactory(kind);
    if (!factory) {
        throw ScriptError("UiScriptLayout: Unknown element 'Type'");
    }
    // createLayoutElement has already refused a duplicate name, so this slot is new. The map owns
    // the element before its properties are read; if that throws, the element is freed with the
    // layout's other members.
    std::unique_ptr<ScriptGuiElement>& slot = layout.m_elements[element.name];
    slot = factory->create(element.name, &layout, layout.m_context);
    slot->loadProperties(entry);
    // Bit k stands for key index k, so a mask of 5 claims indexes 0 and 2. The mask is read after
    // loadProperties so that it can depend on what the entry says.
    const ScriptGuiElement::KeyMask mask = slot->keyMask();
    for (int k = 0; k < keyCount; ++k) {
        // A later element that claims a key takes it from an earlier one.
        if (mask & (1u << k)) {
            layout.m_keyElements[k] = slot.get();
        }
    }
    return *slot;
}

void ScriptLayout::Impl::widen(std::optional<RECT>& united, const RECT& rect) {
    if (!united) {
        united = rect;
        return;
    }
    RECT both;
    // UnionRect ignores an empty rectangle, so an entry of zero width or height does not stretch
    // the union. The optional keeps "nothing placed yet" apart from such an empty rectangle.
    UnionRect(&both, &*united, &rect);
    united = both;
}

// Places one entry and widens `united` by the result. Arranging works in absolute coordinates,
// while the frame stores the rectangle relative to its parent, so each result is converted before
// it is kept.
void ScriptLayout::Impl::createLayoutElement(ScriptLayout& layout, const ScriptRef& entry,
                                             LayoutElement& parent, HDC dc,
                                             std::optional<RECT>& united) {
    const Element element = ScriptLayoutParsing::readElement(entry);
    auto& frames = layout.m_layoutElements;
    RECT placed;
    // With no menu location, an entry that asks for "Menu" alignment makes arrange() throw.
    std::optional<MenuLocation> noLocation;
    if (element.isMove) {
        const auto found = frames.find(element.name);
        // Only "Window" has a null parent, so the root can be named by "Of" but not moved.
        if (found == frames.end() || found->second.parent == nullptr) {
            throw ScriptError("UiScriptLayout: Can't move element - doesn't exist");
        }
        LayoutElement& frame = found->second;
        // Placed within the frame it was created in, wherever the Move entry stands.
        MoveArranger arranger(layout, frame, element, dc);
        placed = arranger.arrange(entry, absoluteRect(*frame.parent), noLocation);
        frame.rect = toLocal(*frame.parent, placed);
    } else {
        // The frame enters the map before it is arranged, because a group's children point to it
        // as their parent. std::map keeps its nodes in place while those children are inserted, so
        // the pointers and references hold.
        const auto [found, inserted] =
            frames.try_emplace(element.name, LayoutElement{RECT{0, 0, 0, 0}, &parent});
        if (!inserted) {
            throw ScriptError("UiScriptLayout: Element already exists");
        }
        LayoutElement& frame = found->second;
        CreateArranger arranger(layout, frame, parent, element, entry, dc);
        placed = arranger.arrange(entry, absoluteRect(parent), noLocation);
        frame.rect = toLocal(parent, placed);
    }
    // A Move entry adds the new place without taking back the old one: an element placed at 0..100
    // and then moved to 200..300 in the same group leaves a union 300 wide.
    widen(united, placed);
}

// Places an entry within the frame's own parent rather than `parent`. The two are the same for a
// Name entry but can differ for a Move entry that stands in another group.
void ScriptLayout::Impl::relayoutLayoutElement(ScriptLayout& layout, const ScriptRef& entry,
                                               LayoutElement& parent, HDC dc,
                                               std::optional<RECT>& united) {
    const Element element = ScriptLayoutParsing::readElement(entry);
    const auto found = layout.m_layoutElements.find(element.name);
    // The pass walks the definition the create pass walked, so every name is there.
    checkCondition(found != layout.m_layoutElements.end(), "ir != m_layoutElements.end()",
                   "UiScriptLayout", 315);
    LayoutElement& frame = found->second;
    RelayoutArranger arranger(layout, frame, parent, element, entry, dc);
    std::optional<MenuLocation> noLocation;
    const RECT placed = arranger.arrange(entry, absoluteRect(*frame.parent), noLocation);
    frame.rect = toLocal(*frame.parent, placed);
    widen(united, placed);
}

ScriptLayout::ScriptLayout(const ScriptRef& view, const ScriptRef& definition,
                           ScriptContext* context, SIZE& size)
    : m_definition(definition), m_context(context) {
    const cegui::ScreenDc dc;
    // The elements take the layout's colour keys as their defaults, so the keys come first.
    m_backColor = m_context->getKey<DWORD>(view[L"BackColor"], RGB(255, 255, 255));
    m_foreColor = m_context->getKey<DWORD>(view[L"ForeColor"], RGB(0, 0, 0));
    // Both colours share one connection, so a change to either runs onColorChanged().
    m_colorConnection = m_context->connect([this] { onColorChanged(); });
    m_context->addListener(m_colorConnection, m_backColor);
    m_context->addListener(m_colorConnection, m_foreColor);
    setBackgroundColor(currentValue(m_backColor));

    // The root frame copies the incoming size before `size` is overwritten with the result.
    // Top-level frames keep a pointer to it.
    LayoutElement& window =
        m_layoutElements.emplace(L"Window", LayoutElement{RECT{0, 0, size.cx, size.cy}, nullptr})
            .first->second;
    std::optional<RECT> united;
    m_definition.requireElements([&](const ScriptRef& entry) {
        Impl::createLayoutElement(*this, entry, window, dc, united);
    });
    // This is the extent of the union, not its far corner: entries spanning 20..120 report a width
    // of 100.
    size = united ? SIZE{united->right - united->left, united->bottom - united->top} : SIZE{0, 0};

    // Elements are registered only now, because a Move entry or the end of an enclosing group can
    // still shift a frame during the walk. Every element has a frame of its name, so at() finds
    // it.
    for (const auto& [name, element] : m_elements) {
        addElement(absoluteRect(m_layoutElements.at(name)), element.get());
    }
    const ScriptRef keys = view[L"Keys"];
    if (keys.isPresent()) {
        keys.requireElements([&](const ScriptRef& entry) { readKeyCommand(entry); });
    }
}

// Defined where ScriptGuiElement is a complete type, which the owning pointers need in order to
// delete their elements.
ScriptLayout::~ScriptLayout() = default;

// Stores the property key rather than the command itself, so handleKey() runs the value that is
// current when the key arrives.
void ScriptLayout::readKeyCommand(const ScriptRef& entry) {
    const std::optional<int> key = keyIndexFromName(entry[L"Key"].asString());
    if (!key) {
        throw ScriptError("UiScriptLayout: Unknown 'Key'");
    }
    // A later entry for the same key replaces an earlier one; an entry without a command still
    // takes the key from its element.
    m_keyCommands[*key] = m_context->getKey<ScriptCommand>(entry[L"Command"]);
}

// The index must lie in 0..keyCount - 1, or at() throws std::out_of_range. A bound command ends
// the handling even when it is empty, so the element does not see that key.
void ScriptLayout::handleKey(int keyIndex) {
    if (const auto& command = m_keyCommands.at(keyIndex)) {
        // A copy: running it may replace the command, or end this layout.
        const ScriptCommand copy = currentValue(*command);
        copy.run();
        return;
    }
    // Only the last claimant of a key is kept, so if that element is hidden the key is dropped and
    // not offered to an earlier one.
    ScriptGuiElement* element = m_keyElements.at(keyIndex);
    if (element && element->isVisible()) {
        element->handleKey(keyIndex);
    }
}

// The bounds are still those given to the constructor; the window's present client size plays no
// part in the placing.
void ScriptLayout::relayout() {
    const cegui::ScreenDc dc;
    LayoutElement& window = m_layoutElements.at(L"Window");
    std::optional<RECT> united;
    m_definition.requireElements([&](const ScriptRef& entry) {
        Impl::relayoutLayoutElement(*this, entry, window, dc, united);
    });
    // The window layout paints each element where it now lies, not where it was first placed.
    for (const auto& [name, element] : m_elements) {
        moveElement(element.get(), absoluteRect(m_layoutElements.at(name)));
    }
    invalidateWindow();
}

// The background is pushed to the window layout, while elements reach the foreground through the
// key from foreColor(), so for that a repaint is enough.
void ScriptLayout::onColorChanged() {
    setBackgroundColor(currentValue(m_backColor));
    invalidateWindow();
}

// Does nothing while no window shows the layout.
void ScriptLayout::invalidateWindow() {
    if (WindowInterface* shown = window()) {
        const SIZE client = shown->clientSize();
        invalidateAll(RECT{0, 0, client.cx, client.cy});
    }
}

// Joins the two bases: the request comes in through LayoutInterface and the window layout carries
// it out. Without the qualified name the call would recurse into itself.
void ScriptLayout::invalidateElement(ScriptGuiElement* element) {
    WindowLayout::invalidateElement(element);
}

void ScriptLayout::invalidateElementRect(ScriptGuiElement* element, const RECT& rect) {
    const RECT at = elementRect(element);
    invalidateForeground(
        RECT{rect.left + at.left, rect.top + at.top, rect.right + at.left, rect.bottom + at.top});
}

void ScriptLayout::invalidateElementForeground(ScriptGuiElement* element) {
    WindowLayout::invalidateElementForeground(element);
}

// Without a window there is no screen position, and the point comes back in the layout's own
// coordinates.
POINT ScriptLayout::elementToScreen(ScriptGuiElement* element, POINT point) {
    const RECT at = elementRect(element);
    point = POINT{point.x + at.left, point.y + at.top};
    WindowInterface* shown = window();
    return shown ? shown->clientToScreen(point) : point;
}

// Groups have no element, so their names give null here although frameRect() knows them.
ScriptGuiElement* ScriptLayout::findElement(const std::wstring& name) const {
    const auto found = m_elements.find(name);
    return found == m_elements.end() ? nullptr : found->second.get();
}

std::optional<RECT> ScriptLayout::frameRect(const std::wstring& name) const {
    const auto found = m_layoutElements.find(name);
    if (found == m_layoutElements.end()) {
        return std::nullopt;
    }
    return absoluteRect(found->second);
}

// Adds the left and top of every ancestor up to the root. Right and bottom are shifted by the same
// amounts, so the size is kept: local 5..25 in a parent at 10, itself in a frame at 100, gives
// 115..135.
RECT ScriptLayout::absoluteRect(const LayoutElement& frame) {
    RECT rect = frame.rect;
    for (const LayoutElement* ancestor = frame.parent; ancestor; ancestor = ancestor->parent) {
        rect.left += ancestor->rect.left;
        rect.right += ancestor->rect.left;
        rect.top += ancestor->rect.top;
        rect.bottom += ancestor->rect.top;
    }
    return rect;
}

RECT ScriptLayout::toLocal(const LayoutElement& parent, const RECT& rect) {
    const RECT origin = absoluteRect(parent);
    return RECT{rect.left - origin.left, rect.top - origin.top, rect.right - origin.left,
                rect.bottom - origin.top};
}

}  // namespace Ui
