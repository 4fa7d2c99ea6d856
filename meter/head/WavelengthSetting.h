#pragma once
// The head's wavelength choice, built from its AW reply: a fixed list of wavelengths to pick from
// (discrete), a list of user-defined places within a spectral range that can be added, changed and
// erased (continuous), or none. An option text is a wavelength as the head writes it: nanometres
// ("1064"), micrometres with a point ("1.064"), or "NONE" for an empty place.
//
// Unlike the other settings, these write their commands straight into the head module's queue
// under session 0: their replies are taken whatever the manager's session, and they go out even
// while the manager sends nothing. The new list shows only after the head has reported the change
// and the settings were published again. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "meter/head/Setting.h"

class AmModule;
class ContinuousWavelengthEditor;
namespace ToAmModule {
class Message;
}

class WavelengthSetting : public SettingImpl {
public:
    // The setting an AW reply describes; null when the reply names none of CONTINUOUS, DISCRETE
    // and N/A.
    static std::unique_ptr<WavelengthSetting> create(AmModule& module, const std::string& reply);

    // The nanometres of an option text: 0 for "NONE", a text with a point read as micrometres.
    static int wavelengthOf(const std::wstring& text);

    // The editor of a continuous list; null for the other kinds.
    virtual ContinuousWavelengthEditor* editor() = 0;
};

// What the discrete and the continuous lists share: selecting a place sends WI.
class WavelengthListSetting : public WavelengthSetting {
public:
    // Requires an index of a listed option (a fatal check).
    void select(std::int32_t index) override;

protected:
    explicit WavelengthListSetting(AmModule& module) : m_module(module) {}
    void send(std::unique_ptr<ToAmModule::Message> command) const;

private:
    AmModule& m_module;
};

class DiscreteWavelengthSetting final : public WavelengthListSetting {
public:
    // `text` follows the kind word: the current index (from 1), then the wavelengths.
    DiscreteWavelengthSetting(AmModule& module, const std::string& text);

    ContinuousWavelengthEditor* editor() override { return nullptr; }
};

class ContinuousWavelengthSetting;

// The editing side of a continuous list, as the wavelength screen uses it.
class ContinuousWavelengthEditor {
public:
    explicit ContinuousWavelengthEditor(ContinuousWavelengthSetting& owner) : m_owner(&owner) {}

    int minWavelength() const;
    int maxWavelength() const;
    // The nanometres of place `index` (a fatal check requires a listed place).
    int valueAt(std::int32_t index) const;
    // Puts `wavelength` (nm) into place `index`, 0 erasing it. Requires a listed place and a
    // wavelength within the spectral range or 0 (fatal checks); the screens check both first.
    void setWavelength(std::int32_t index, int wavelength);

private:
    void erase(std::int32_t index);

    ContinuousWavelengthSetting* m_owner;
};

class ContinuousWavelengthSetting final : public WavelengthListSetting {
public:
    using Editor = ContinuousWavelengthEditor;

    // `text` follows the kind word: minimum, maximum, current index (from 1), then the places.
    ContinuousWavelengthSetting(AmModule& module, const std::string& text);
    // The editor points back at its setting.
    ContinuousWavelengthSetting(const ContinuousWavelengthSetting&) = delete;
    ContinuousWavelengthSetting& operator=(const ContinuousWavelengthSetting&) = delete;

    Editor* editor() override { return &m_editor; }
    int minWavelength() const { return m_minWavelength; }
    int maxWavelength() const { return m_maxWavelength; }

private:
    friend class ContinuousWavelengthEditor;

    bool inRange(int wavelength) const {
        return wavelength >= m_minWavelength && wavelength <= m_maxWavelength;
    }

    std::int32_t m_minWavelength = 0;
    std::int32_t m_maxWavelength = 0;
    Editor m_editor{*this};
};

// A head without a wavelength choice: the one option "N/A"; selecting it sends nothing.
class NoWavelengthSetting final : public WavelengthSetting {
public:
    NoWavelengthSetting();

    void select(std::int32_t) override {}
    ContinuousWavelengthEditor* editor() override { return nullptr; }
};
