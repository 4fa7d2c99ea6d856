#pragma once
// The function settings screen: the fixed offset, the scale factor, the normalising reference and
// the density area that the statistics apply to every reading, edited while the reading runs. The
// statistics keep the functions; this screen only edits them and shows the values in force, with
// the raw reading beside them.

#include <string>

#include "meter/screens/measurement/UiManagerMeasurementScreenState.h"
#include "meter/screens/settings/NumberEditors.h"

class UiManagerFunctionSettingsScreenState : public UiManagerMeasurementScreenState {
public:
    explicit UiManagerFunctionSettingsScreenState(UiManager& manager);

    // The bound editor is written, then the previews of the offset and the reference follow it.
    void screenParamChanged(const FromUiModule::ScreenParamChanged& message) override;
    void show() override;
    // The display reading, then the raw reading with no function applied.
    void newDisplayReading() override;
    void fillScreenParams(Params& params) override;
    // The text the reading's unit field is sized for.
    virtual std::wstring unitsPlaceholder();

protected:
    // The function editors back on the values read at the last fill.
    void cancelEdit() override;

private:
    // A length editor: its two fields and the keys they and its text go under.
    struct LengthEditor {
        const std::wstring* beforeDotKey;
        const std::wstring* afterDotKey;
        const std::wstring* valueKey;
        double* length;
        LengthDigits digits;
    };

    void addFunctionSettingsParams(Params& params);
    void addOffsetEditor(Params& params);
    void addScaleFactorEditor(Params& params);
    void addReferenceEditor(Params& params);
    void addLengthEditor(Params& params, LengthEditor& editor);
    // Every value, flag and command of the functions, read again and sent to the shown screen.
    void refresh();
    std::wstring formatted(double value);
    bool isDensityAllowed();

    void onSetFixedOffset();
    void onSetScaleFactor();
    void onSetReference();
    void onSelectDensity(int kind);
    void onSetDensityRectangle();
    void onSetDensityDiameter();

    double m_fixedOffset = 0;
    DecimalDigits m_offsetDigits;
    double m_scaleFactor = 1;
    DecimalDigits m_scaleDigits;
    double m_reference;
    DecimalDigits m_referenceDigits;
    double m_densityHeight = 10;
    double m_densityWidth = 10;
    double m_densityDiameter = 11.3;
    LengthEditor m_height;
    LengthEditor m_width;
    LengthEditor m_diameter;
    // 0 none, 1 rectangle, 2 circle: the area in force at the last fill.
    int m_densityKind = 0;
};
