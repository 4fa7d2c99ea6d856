#include "meter/ui/elements/ScriptEditElement.h"

#include <algorithm>

#include "meter/ui/Keys.h"
#include "meter/ui/ScriptContext.h"
#include "meter/ui/ScriptError.h"
#include "meter/ui/ScriptTypes.h"
#include "meter/ui/cegui/Font.h"
#include "meter/ui/cegui/ScopedDcSetting.h"
#include "meter/ui/cegui/SelectedObject.h"
#include "meter/ui/cegui/dcDraw.h"
#include "meter/ui/cegui/dcText.h"
#include "meter/ui/elements/ElementStyle.h"
#include "platform/kernel/Debug.h"

namespace Ui {

ScriptEditElement::ScriptEditElement(std::wstring name, LayoutInterface* layout,
                                     ScriptContext* context)
    : ScriptGuiElement(std::move(name), layout, context, kind) {}

void ScriptEditElement::loadProperties(const ScriptRef& definition) {
    ScriptGuiElement::loadProperties(definition);
    m_font = context().getKey<LOGFONTW>(definition[L"Font"]);
    m_onOk = context().getKey<ScriptCommand>(definition[L"OnOk"]);
    m_format = context().getKey<UiString>(definition[L"Format"]);
    m_isValid = context().getKey<bool>(definition[L"IsValid"], true);
    m_elements = definition[L"Elements"];
    rebuild();
}

void ScriptEditElement::rebuild() {
    // A new subscription for the template and every limit, format and option this build reads.
    m_connection = context().connect([this] { onDefinitionChanged(); });
    context().addListener(m_connection, m_format);
    m_currentConnection = context().connect([this] { onCurrentChanged(); });
    m_fields.clear();
    m_entries.clear();
    m_current = -1;
    for (const EditFields::Token& token : EditFields::tokenize(currentValue(m_format).text())) {
        if (!token.isName) {
            appendText(token.text);
        } else if (token.text == L"{") {
            appendText(L"{");
        } else {
            appendElement(m_elements[token.text]);
        }
    }
    m_current = firstEditableField();
    invalidate();
}

int ScriptEditElement::firstEditableField() const {
    const auto editable = std::find_if(m_fields.begin(), m_fields.end(),
                                       [](const Field& f) { return f.isEditable(); });
    return editable == m_fields.end() ? -1 : static_cast<int>(editable - m_fields.begin());
}

void ScriptEditElement::onDefinitionChanged() {
    // A script error met while building anew cannot leave through the change notification that
    // runs this: it has been reported, and the fields built up to it are shown.
    try {
        rebuild();
    } catch (const ScriptError&) {
        m_current = firstEditableField();
        invalidate();
    }
}

void ScriptEditElement::onCurrentChanged() {
    // The element's own writes, and writes of the value shown, change nothing.
    if (showsCurrentValues())
        return;
    const int cursor = m_current;
    onDefinitionChanged();
    if (cursor < 0 || cursor >= static_cast<int>(m_fields.size()) ||
        !m_fields[static_cast<std::size_t>(cursor)].isEditable() || cursor == m_current)
        return;
    // The fields built anew may have been drawn already, the cursor on the first of them.
    m_current = cursor;
    invalidate();
}

bool ScriptEditElement::showsCurrentValues() const {
    return std::all_of(m_entries.begin(), m_entries.end(), [this](const Entry& entry) {
        const double value = currentValue(entry.current);
        if (entry.isChoice) {
            const Field& field = m_fields[entry.first];
            return EditFields::choiceIndex(value, field.choices.size()) == field.index;
        }
        return ScriptTypes::truncateToInt(value) == spelled(entry.first, entry.count);
    });
}

void ScriptEditElement::addEntry(Entry entry) {
    context().addListener(m_currentConnection, entry.current);
    m_entries.push_back(std::move(entry));
}

void ScriptEditElement::appendText(const std::wstring& text) {
    Field field;
    field.choices.push_back(text);
    m_fields.push_back(std::move(field));
}

void ScriptEditElement::appendElement(const ScriptRef& entry) {
    if (entry[L"Options"].isPresent()) {
        appendChoice(entry);
    } else {
        appendNumber(entry);
    }
}

void ScriptEditElement::appendChoice(const ScriptRef& entry) {
    const ScriptContextArrayPropertyKey<UiString> options =
        context().makeArrayKey<UiString>(entry[L"Options"]);
    context().connectArray<UiString>(m_connection, options);
    Field field;
    field.fitsItsChoice = true;
    for (const UiString& option : context().getArray(options))
        field.choices.push_back(option.text());
    const ScriptContextPropertyKey<double> current =
        context().getKey<double>(entry[L"Current"], 0.0);
    field.index = EditFields::choiceIndex(currentValue(current), field.choices.size());
    field.onChanged = [this, current, at = m_fields.size()] { setFromFields(current, at, 1); };
    addEntry({current, m_fields.size(), 1, true});
    m_fields.push_back(std::move(field));
}

void ScriptEditElement::appendNumber(const ScriptRef& entry) {
    const auto readInt = [&](const wchar_t* name) {
        const ScriptContextPropertyKey<double> key = context().getKey<double>(entry[name], 0.0);
        context().addListener(m_connection, key);
        return ScriptTypes::truncateToInt(currentValue(key));
    };
    const int min = readInt(L"Min");
    const int max = readInt(L"Max");
    const ScriptContextPropertyKey<UiString> formatKey =
        context().getKey<UiString>(entry[L"Format"]);
    context().addListener(m_connection, formatKey);
    const std::wstring format = currentValue(formatKey).text();
    const ScriptContextPropertyKey<double> currentKey =
        context().getKey<double>(entry[L"Current"], 0.0);
    const int current = ScriptTypes::truncateToInt(currentValue(currentKey));
    if (max < min) {
        NKDbgPrintfW(L"UiScript: Values out of range at '%s': min=%d max=%d current=%d\r\n",
                     entry.path().c_str(), min, max, current);
        throw ScriptError("Edit element values out of range");
    }
    if (format.empty() && min < 0) {
        NKDbgPrintfW(L"UiScript: Value out of range at '%s': min=%d\r\n", entry.path().c_str(),
                     min);
        throw ScriptError("Edit element value out of range");
    }
    if (current < min || current > max) {
        // A value from outside (the head, the EEPROM, the clock) that the entry does not offer is
        // no fault of the script: it shows as it is, marked, and a step replaces it with the
        // nearest value offered, from which the user goes on or leaves.
        appendOutOfRange(currentKey, format, current, current < min ? min : max);
        return;
    }
    if (!format.empty()) {
        Field field;
        field.choices = EditFields::formattedChoices(format, min, max);
        field.index = current - min;
        field.offset = min;
        field.onChanged = [this, currentKey, at = m_fields.size()] {
            setFromFields(currentKey, at, 1);
        };
        addEntry({currentKey, m_fields.size(), 1, false});
        m_fields.push_back(std::move(field));
        return;
    }
    std::vector<Field> group = EditFields::digitFields(min, max, current);
    const std::size_t first = m_fields.size();
    const std::size_t count = group.size();
    addEntry({currentKey, first, count, false});
    const ScriptRef rangeMinEntry = entry[L"RangeMin"];
    const bool hasRange = rangeMinEntry.isPresent();
    const int rangeMin = hasRange ? std::clamp(readInt(L"RangeMin"), min, max) : min;
    for (Field& digit : group) {
        const std::size_t at = first + static_cast<std::size_t>(&digit - group.data());
        digit.onChanged = [this, currentKey, first, count] {
            setFromFields(currentKey, first, count);
        };
        if (hasRange) {
            digit.onStep = [this, currentKey, at, first, count, min, rangeMin, max](int step) {
                stepWithinRange(currentKey, at, step, {first, count, min, rangeMin, max});
            };
        }
        digit.fits = [this, first, count, min, max] {
            const double value = spelled(first, count);
            return value >= min && value <= max;
        };
        digit.onBlocked = [this, currentKey, first, count, min, max, at](int step) {
            stopAtLimit(currentKey, at, step, first, count, min, max);
        };
        m_fields.push_back(std::move(digit));
    }
}

void ScriptEditElement::appendOutOfRange(const ScriptContextPropertyKey<double>& currentKey,
                                         const std::wstring& format, int current, int nearest) {
    Field field = EditFields::outOfRangeField(format, current);
    field.onChanged = [this, currentKey, nearest] {
        context().setValue(currentKey, static_cast<double>(nearest));
    };
    addEntry({currentKey, m_fields.size(), 1, false});
    m_fields.push_back(std::move(field));
}

void ScriptEditElement::stopAtLimit(const ScriptContextPropertyKey<double>& key, std::size_t at,
                                    int step, std::size_t first, std::size_t count, int min,
                                    int max) {
    // The digit's next choice, without wrapping round, and the number it would spell.
    Field& digit = m_fields[at];
    const int next = digit.index + step;
    if (next < 0 || next >= static_cast<int>(digit.choices.size()))
        return;
    const int shown = digit.index;
    digit.index = next;
    const double passed = spelled(first, count);
    digit.index = shown;
    if (passed > max) {
        context().setValue(key, static_cast<double>(max));
    } else if (passed < min) {
        context().setValue(key, static_cast<double>(min));
    }
}

void ScriptEditElement::stepWithinRange(const ScriptContextPropertyKey<double>& key, std::size_t at,
                                        int step, const DigitRange& range) {
    // No going round: Up never lowers the number, and Down never raises it.
    Field& digit = m_fields[at];
    const int next = digit.index + step;
    if (next < 0 || next >= static_cast<int>(digit.choices.size()))
        return;
    const double now = spelled(range.first, range.count);
    const int shown = digit.index;
    digit.index = next;
    double value = spelled(range.first, range.count);
    digit.index = shown;
    if (value > range.max) {
        value = range.max;
    } else if (value < range.rangeMin && value != range.min) {
        // Short of the range: Up, and Down from above the range, stop at its start; Down from the
        // start (or from below it) goes on to "Min", the one value the entry takes outside it.
        value = step > 0 || now > range.rangeMin ? range.rangeMin : range.min;
    }
    context().setValue(key, value);
}

double ScriptEditElement::spelled(std::size_t first, std::size_t count) const {
    // Digits can spell more than an int holds; the property is a double anyway.
    double value = 0;
    for (std::size_t k = first; k < first + count; ++k)
        value = value * 10 + m_fields[k].value();
    return value;
}

void ScriptEditElement::setFromFields(const ScriptContextPropertyKey<double>& key,
                                      std::size_t first, std::size_t count) {
    context().setValue(key, spelled(first, count));
}

int ScriptEditElement::fieldWidth(const Field& field, HDC dc) {
    int widest = 0;
    for (const std::wstring& choice : field.choices)
        widest = std::max<int>(widest, cegui::textExtent(dc, choice).cx);
    return widest;
}

int ScriptEditElement::shownWidth(const Field& field, HDC dc) {
    if (field.fitsItsChoice && !field.choices.empty()) {
        return cegui::textExtent(dc, field.choices[static_cast<std::size_t>(field.index)]).cx;
    }
    return fieldWidth(field, dc);
}

SIZE ScriptEditElement::preferredSize(HDC dc, int, int) {
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    int width = 0;
    for (const Field& field : m_fields)
        width += fieldWidth(field, dc);
    return SIZE{width, cegui::textMetrics(dc).tmHeight};
}

void ScriptEditElement::draw(HDC dc, const RECT& rect) {
    const COLORREF fore = foreColor();
    const COLORREF back = backColor();
    cegui::Font font(currentValue(m_font));
    const cegui::SelectedObject selection(dc, font.handleRef());
    const cegui::ScopedTextAlign alignment(dc, TA_CENTER | TA_TOP);
    const LONG height = cegui::textMetrics(dc).tmHeight;
    LONG x = rect.left;
    for (std::size_t k = 0; k < m_fields.size(); ++k) {
        const Field& field = m_fields[k];
        const int w = shownWidth(field, dc);
        // A choice without options is an empty cell.
        const std::wstring text =
            field.choices.empty() ? std::wstring() : field.choices[field.index];
        const bool selected = static_cast<int>(k) == m_current;
        const RECT cell{x, rect.top, x + w, rect.top + height};
        drawTextCell(dc, text, POINT{x + w / 2, rect.top}, cell, selected, fore, back);
        if (field.outOfRange) {
            // Underlined in the text's colour, with or without the cursor on it.
            cegui::fillRect(dc, RECT{cell.left, cell.bottom - outOfRangeMark, cell.right, cell.bottom},
                            selected ? back : fore);
        }
        x += w;
    }
}

ScriptGuiElement::KeyMask ScriptEditElement::keyMask() {
    return 1u << keyUp | 1u << keyDown | 1u << keyLeft | 1u << keyRight | 1u << keyEnter;
}

void ScriptEditElement::handleKey(int keyIndex) {
    switch (keyIndex) {
        case keyLeft:
            moveCursor(-1);
            break;
        case keyRight:
            moveCursor(1);
            break;
        case keyUp:
            stepField(1);
            break;
        case keyDown:
            stepField(-1);
            break;
        case keyEnter:
            if (currentValue(m_isValid)) {
                const ScriptCommand onOk = currentValue(m_onOk);
                onOk.run();
            }
            break;
        default:
            break;
    }
}

void ScriptEditElement::moveCursor(int step) {
    if (m_current == -1)
        return;
    const int n = static_cast<int>(m_fields.size());
    // Fixed text is skipped.
    do {
        m_current = (m_current + n + step) % n;
    } while (!m_fields[static_cast<std::size_t>(m_current)].isEditable());
    invalidate();
}

void ScriptEditElement::stepField(int step) {
    if (m_current == -1)
        return;
    Field& field = m_fields[static_cast<std::size_t>(m_current)];
    if (field.outOfRange) {
        // Up and Down alike: there is only the nearest value offered to go to.
        const auto replace = field.onChanged;
        replace();
        return;
    }
    if (field.onStep) {
        // A copy: writing "Current" builds the fields anew, this one with them.
        const auto stepped = field.onStep;
        stepped(step);
        invalidate();
        return;
    }
    const int n = static_cast<int>(field.choices.size());
    // The choice shown fits, so at the latest the step comes round to it again.
    const int before = field.index;
    for (int tries = 0; tries < n; ++tries) {
        field.index = (field.index + n + step) % n;
        if (field.showsFittingChoice())
            break;
    }
    if (field.index == before && field.onBlocked) {
        const auto blocked = field.onBlocked;
        blocked(step);
        invalidate();
        return;
    }
    // A copy: writing "Current" may build the fields anew, this one with them.
    const auto changed = field.onChanged;
    changed();
    invalidate();
}

}  // namespace Ui
