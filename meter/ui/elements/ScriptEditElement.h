#pragma once
// Numbers and choices edited with the arrow keys. The "Format" template shows plain text as it is
// and turns each braced name into the fields of that entry of "Elements": a choice among option
// texts, a number of formatted values, or a number edited digit by digit. Left and Right move the
// cursor between editable fields with wrap-around; Up and Down step the field under it (a digit
// never carries, and passes over the digits that would take its number beyond "Min" or "Max", so
// the fields never show a value the entry does not allow; where every other digit would, the step
// stops the number at the limit it passes) and write the entry's new value into its "Current" at
// once; Enter runs "OnOk" while "IsValid" is true. A digit-by-digit entry with a "RangeMin" takes
// "Min" or a number from "RangeMin" to "Max" (a wavelength: 0 erases the entry, or one within the
// head's spectral range; a log's count, whose "RangeMin" is its "Min": 1 to 1000000 readings): its
// digits never go round, a step that would pass "Max" stops there, one that would fall short of
// "RangeMin" stops there, and Down from "RangeMin" gives "Min". A "Current" beyond the
// entry's limits (a value from outside: the head, the EEPROM, the clock) shows as it is,
// underlined, in one field; Up or Down there writes the nearest limit, and the fields follow. A change of the template or
// of an entry's limits, format or options builds the fields anew from the current values. A
// "Current" written elsewhere (the screen putting the value in force back) shows at once, the
// cursor staying on its field: the fields never show a number other than the one Enter commits.

#include <vector>

#include "meter/ui/ScriptCommand.h"
#include "meter/ui/UiString.h"
#include "meter/ui/elements/EditFields.h"
#include "meter/ui/elements/ScriptGuiElement.h"

namespace Ui {

class ScriptEditElement : public ScriptGuiElement {
public:
    static constexpr const ElementKind& kind = elementKinds::edit;
    using Field = EditField;

    ScriptEditElement(std::wstring name, LayoutInterface* layout, ScriptContext* context);

    void draw(HDC dc, const RECT& rect) override;
    void loadProperties(const ScriptRef& definition) override;
    KeyMask keyMask() override;
    void handleKey(int keyIndex) override;
    SIZE preferredSize(HDC dc, int availableWidth, int availableHeight) override;

    const std::vector<Field>& fields() const { return m_fields; }
    int current() const { return m_current; }

private:
    // An entry's "Current" and the fields that show it.
    struct Entry {
        ScriptContextPropertyKey<double> current;
        std::size_t first;
        std::size_t count;
        bool isChoice;
    };

    void rebuild();
    void onDefinitionChanged();
    void onCurrentChanged();
    bool showsCurrentValues() const;
    // Watches the entry's "Current" from now on.
    void addEntry(Entry entry);
    int firstEditableField() const;
    void appendText(const std::wstring& text);
    void appendElement(const ScriptRef& entry);
    void appendChoice(const ScriptRef& entry);
    void appendNumber(const ScriptRef& entry);
    // A number entry whose "Current" lies outside its limits; a step writes `nearest`.
    void appendOutOfRange(const ScriptContextPropertyKey<double>& currentKey,
                          const std::wstring& format, int current, int nearest);
    // The number the fields from `first` spell.
    double spelled(std::size_t first, std::size_t count) const;
    // The entry's "Current" := the number the fields from `first` spell.
    void setFromFields(const ScriptContextPropertyKey<double>& key, std::size_t first,
                       std::size_t count);
    // A step of digit `at` of the group from `first` that passes a limit puts that limit in the
    // entry's "Current"; a step that passes none changes nothing.
    void stopAtLimit(const ScriptContextPropertyKey<double>& key, std::size_t at, int step,
                     std::size_t first, std::size_t count, int min, int max);
    // The digits of an entry with a "RangeMin": they spell a number from `first` on, and the entry
    // takes `min` or a number from `rangeMin` to `max`.
    struct DigitRange {
        std::size_t first;
        std::size_t count;
        int min;
        int rangeMin;
        int max;
    };
    // A step of digit `at` without going round: a number beyond `max` stops at it, one short of
    // `rangeMin` at `rangeMin` (Down from there, at `min`); the entry's "Current" takes the result.
    void stepWithinRange(const ScriptContextPropertyKey<double>& key, std::size_t at, int step,
                         const DigitRange& range);
    void moveCursor(int step);
    void stepField(int step);
    // The room a field takes: its widest choice, so the element has room for every value.
    static int fieldWidth(const Field& field, HDC dc);
    // The width a field is drawn at: a field of words as wide as the word it shows.
    static int shownWidth(const Field& field, HDC dc);

    // Rows of the line under a value the entry does not offer.
    static constexpr LONG outOfRangeMark = 2;

    ScriptContextOnChangedConnection m_connection;
    ScriptContextOnChangedConnection m_currentConnection;
    ScriptContextPropertyKey<LOGFONTW> m_font;
    ScriptContextPropertyKey<UiString> m_format;
    ScriptContextPropertyKey<ScriptCommand> m_onOk;
    ScriptContextPropertyKey<bool> m_isValid;
    ScriptRef m_elements;
    std::vector<Field> m_fields;
    std::vector<Entry> m_entries;
    int m_current = -1;
};

}  // namespace Ui
