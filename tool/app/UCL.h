#pragma once
// The command-list document of an operation folder ("ucl.xml"): the device states an operation
// may meet with the USB identities of the device in each, and named lists of commands. The
// document element is the UCL node itself; its name does not matter. Missing elements and
// attributes are no error here: accessors give none, empty texts or the defaults.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/WinTypes.h"
#include "tool/xml/XmlNode.h"

class UCL : public _tagXMLNode {
public:
    // A DEV element: the identity of the device in a state.
    class Dev {
    public:
        explicit Dev(const _tagXMLNode& node) : m_node(&node) {}
        std::wstring GetName() const;
        // The attribute text, or "xxxx" when absent (which reads as no number).
        std::wstring GetVid() const;
        std::wstring GetPid() const;
        const _tagXMLNode& Node() const { return *m_node; }

    private:
        const _tagXMLNode* m_node;
    };

    // A CMD element of a list.
    class Command {
    public:
        explicit Command(const _tagXMLNode& node) : m_node(&node) {}
        std::wstring GetType() const;
        std::wstring GetBody() const;
        std::wstring GetFile() const;
        int GetTimeout() const;
        // The list gives the command a time-out of its own (GetTimeout otherwise has 19).
        bool HasTimeout() const;
        // Without a time-out of its own, a command waits the list's default for the device
        // ("find"), and this long for each exchange with the chip.
        static constexpr int defaultExchangeTimeout = 30;
        // The bound of each exchange with the chip: the command's time-out, else 30 s.
        int GetExchangeTimeout() const;
        // What the command waits, as the log shows it: a find's wait, else the exchange bound.
        int GetWaitTimeout() const;
        std::wstring GetOnError() const;
        std::wstring GetIf() const;
        DWORD GetAddress() const;
        DWORD GetParam1() const;
        DWORD GetParam2() const;
        DWORD GetCodeOffset() const;
        DWORD GetLength() const;
        std::wstring GetLoadSection() const;
        std::wstring GetSetSection() const;
        bool HasFlashHeader() const;
        bool IsAligned() const;
        bool GetReadback() const;
        // The element's text.
        const std::wstring& GetText() const { return m_node->value; }
        // The step as the operator reads it: the element's text, else its type and body.
        std::wstring GetStep() const;
        // type="%s" body="%s" file="%s" timeout="%d" onError="%s" text="%s", with the seconds the
        // command waits.
        std::wstring ToString() const;
        // The same with the body the caller gives (after its substitutions).
        std::wstring ToString(const std::wstring& body) const;

        // "DCD" 0xEE, "CSF" 0xCC, "APP" 0xAA (ignoring case); any other name 0.
        static BYTE GetSectionCode(const std::wstring& section);

    private:
        std::wstring Text(const wchar_t* attribute) const;
        DWORD Number(const wchar_t* attribute) const;
        const _tagXMLNode* m_node;
    };

    // A LIST element.
    class List {
    public:
        explicit List(const _tagXMLNode& node) : m_node(&node) {}
        std::wstring GetName() const;
        std::wstring GetDesc() const;
        std::size_t GetCommandCount() const;
        std::optional<Command> GetCommand(std::size_t index) const;
        const _tagXMLNode& Node() const { return *m_node; }

    private:
        const _tagXMLNode* m_node;
    };

    // A STATE element: the state's name, the DEV name it gives, and that DEV when CFG has it.
    struct State {
        std::wstring name;
        std::wstring devName;
        std::optional<Dev> dev;
    };

    // The CFG element.
    class Cfg {
    public:
        explicit Cfg(const _tagXMLNode& node) : m_node(&node) {}
        // The STATE elements in document order, each with the first DEV whose name equals its
        // "dev" ignoring case (a DEV without a name has an empty one).
        std::vector<State> GetStates() const;
        // State number to the DEV its STATE names, or none; a later STATE of the same number
        // wins.
        std::map<int, std::optional<Dev>> GetStateMap() const;
        // The "name" of every DEV element, in document order.
        std::vector<std::wstring> GetDevNames() const;

    private:
        const _tagXMLNode* m_node;
    };

    // Device states, shared with the operations.
    static constexpr int stateUnknown = 0;
    static constexpr int stateRecovery = 1;
    static constexpr int stateBootStrap = 2;
    static constexpr int stateUpdater = 3;
    static constexpr int stateFinished = 4;
    static constexpr int stateRamKernel = 5;
    static constexpr int stateUserMtp = 6;
    static constexpr int stateUserMsc = 7;
    static constexpr int stateUser = 8;
    static constexpr int stateDisconnected = 10;

    // Exact names; an unknown name is 0, an unknown number "Unknown".
    static int GetStateNumber(const std::wstring& name);
    static std::wstring GetStateName(int number);
    // The name is one of the states' (compared exactly).
    static bool IsStateName(const std::wstring& name);

    std::vector<List> GetLists() const;
    // The first LIST whose "name" equals `name` exactly.
    std::optional<List> GetList(const std::wstring& name) const;
    std::optional<Cfg> GetCfg() const;

    // Reads the file whole in the encoding it gives and parses it with the default settings into
    // this node; false when it cannot be read, does not parse, or ends with an element still open
    // (the reason is in `info`, an error with its line).
    bool LoadFile(const std::wstring& path, XmlParseInfo& info);
};
