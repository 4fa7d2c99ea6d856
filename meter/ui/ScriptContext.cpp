/*
 * Writes script values by type name, delivers the resulting change notifications and builds the
 * Bool logic forms. A write runs under a freeze guard: the type's handler stores the value and
 * returns the entry's listeners, schedule() collects their ids, and the end of the outermost guard
 * runs the callbacks. Logic forms become anonymous properties that appliers recompute through
 * subscriptions the context itself holds.
 */
#include "meter/ui/ScriptContext.h"

#include "meter/core/FatalCheck.h"
#include "platform/kernel/Debug.h"
#include "platform/kernel/Digits.h"

namespace Ui {

namespace {

// Each type gives two rows, scalar and array, so 11 types fill the 22 rows. A longer list does not
// compile; a shorter one would leave rows with an empty name and a null handler.
template <class... Ts>
constexpr ScriptContext::TypeTable propertyTypeTable(ScriptTypeList<Ts...>) {
    return {{{ScriptType<Ts>::name, &ScriptContext::assignProperty<Ts>}...,
             {ScriptType<Ts>::arrayName, &ScriptContext::assignProperty<boost::container::vector<Ts>>}...}};
}

template <class... Ts>
constexpr ScriptContext::TypeTable resourceTypeTable(ScriptTypeList<Ts...>) {
    return {{{ScriptType<Ts>::name, &ScriptContext::loadResource<Ts>}...,
             {ScriptType<Ts>::arrayName, &ScriptContext::loadResource<boost::container::vector<Ts>>}...}};
}

}  // namespace

const ScriptContext::TypeTable ScriptContext::PropertyTypeTable = propertyTypeTable(ScalarScriptTypes());
const ScriptContext::TypeTable ScriptContext::ResourceTypeTable = resourceTypeTable(ScalarScriptTypes());

ScriptContext::ScriptContext(UiServices* services) : m_services(services) {}

ScriptContext::~ScriptContext() {
    // The computed values' subscriptions go first, while the sets and tables they refer to live.
    m_applierConnections.clear();
}

std::wstring ScriptContext::makeUniqueName() {
    std::wstring name(1, L'#');
    platform::kernel::appendDigits(name, m_uniqueNameCounter++);
    return name;
}

// Ids only grow and are not reused, so a stale id cannot reach a newer subscription.
ScriptContextOnChangedConnection ScriptContext::connect(Callback callback) {
    const int id = m_nextConnectionId++;
    m_onChangeds[id].callback = std::move(callback);
    return ScriptContextOnChangedConnection(this, id);
}

void ScriptContext::disconnect(int id) {
    const auto o = m_onChangeds.find(id);
    checkCondition(o != m_onChangeds.end(), "o != m_onChangeds.end()", "UiScriptContext", __LINE__);
    // Follows the recorded list pointers, so the property entries holding those lists must still
    // exist.
    for (Listeners* listeners : o->second.watched) {
        listeners->erase(std::remove(listeners->begin(), listeners->end(), id), listeners->end());
    }
    m_onChangeds.erase(o);
    m_pendingNotifications.erase(id);
}

ScriptContext::OnChanged& ScriptContext::record(int id) {
    const auto o = m_onChangeds.find(id);
    checkCondition(o != m_onChangeds.end(), "o != m_onChangeds.end()", "UiScriptContext", __LINE__);
    return o->second;
}

// The set merges duplicates: a subscriber watching three changed properties is queued once.
// Callers hold a freeze guard, whose end delivers the ids.
void ScriptContext::schedule(const Listeners& listeners) {
    m_pendingNotifications.insert(listeners.begin(), listeners.end());
}

void ScriptContext::unfreeze() {
    checkCondition(m_freezeCount > 0, "m_freezeCount > 0", "UiScriptContext", __LINE__);
    if (--m_freezeCount > 0) {
        return;
    }
    // The pending set is taken over whole, so callbacks that change values (and so the set) never
    // disturb this walk; a callback that sets a value runs that value's subscribers at once.
    const std::vector<int> pending(m_pendingNotifications.begin(), m_pendingNotifications.end());
    // Since the count is already 0, a callback's own write delivers before it returns. With 3 and
    // 7 pending, if callback 3 sets a property 7 watches, 7 runs inside it and again in this walk.
    m_pendingNotifications.clear();
    for (const int id : pending) {
        const auto o = m_onChangeds.find(id);
        if (o == m_onChangeds.end()) {
            continue;  // disconnected meanwhile, perhaps by an earlier callback of this walk
        }
        // A copy, so that a callback that releases its own subscription runs to its end.
        const Callback callback = o->second.callback;
        callback();
    }
}

ScriptContext::NestingGuard::NestingGuard(ScriptContext& context, const ScriptRef& value) : m_context(context) {
    // Checked before the increment, because a constructor that throws gets no destructor call to
    // undo it.
    if (m_context.m_valueNesting == maxValueNesting) {
        NKDbgPrintfW(L"UiScript: Element '%s' nests values too deep\r\n", value.path().c_str());
        throw ScriptError("Script values nested too deep");
    }
    ++m_context.m_valueNesting;
}

ScriptContextPropertyKey<bool> ScriptContext::newAnonymousBool() { return Key<bool>{makeUniqueName(), &m_properties}; }

// The first form present wins, in the order 'And, 'Or, 'Not. On false, out is untouched and the
// caller tries the other computed forms.
bool ScriptContext::applyLogic(const ScriptRef& value, Key<bool>& out) {
    const ScriptRef allOf = value[L"'And"];
    if (allOf.isPresent()) {
        out = makeAndOr<true>(allOf);
        return true;
    }
    const ScriptRef anyOf = value[L"'Or"];
    if (anyOf.isPresent()) {
        out = makeAndOr<false>(anyOf);
        return true;
    }
    const ScriptRef negated = value[L"'Not"];
    if (negated.isPresent()) {
        out = makeNot(negated);
        return true;
    }
    return false;
}

ScriptContextPropertyKey<bool> ScriptContext::makeNot(const ScriptRef& operand) {
    const Key<bool> target = newAnonymousBool();
    const Key<bool> input = getKey<bool>(operand);
    const NotApplier applier(*this, input, target);
    // Connecting never calls back, so the target gets its first value here. A nested operand is
    // built, applied and connected within getKey, before its outer form.
    applier.apply();
    m_applierConnections.push_back(connect(input, applier));
    return target;
}

const ScriptContext::TypeRow* ScriptContext::findType(const TypeTable& table, const std::wstring& typeName) const {
    for (const TypeRow& row : table) {
        if (row.name == typeName) {
            return &row;
        }
    }
    return nullptr;
}

void ScriptContext::applyResourceSet(const ScriptRef& set) {
    // Holds notifications until the whole set is installed. If a member throws, the earlier ones
    // stay installed and are still notified.
    FreezeGuard guard(*this);
    set.forEachMember([&](const std::wstring& name, const ScriptRef& definition) { applyResource(name, definition); });
}

void ScriptContext::applyResource(const std::wstring& name, const ScriptRef& definition) {
    FreezeGuard guard(*this);
    const std::wstring typeName = definition[L"Type"].asString();
    const TypeRow* row = findType(ResourceTypeTable, typeName);
    // Checked before any handler runs, so an unknown type changes nothing.
    if (!row) {
        throw ScriptError("UiScriptContext: Unknown resource type");
    }
    schedule((this->*row->handler)(name, definition[L"Value"]));
}

void ScriptContext::executeSetProperty(const std::wstring& name, const std::wstring& typeName,
                                       const ScriptRef& value) {
    FreezeGuard guard(*this);
    const TypeRow* row = findType(PropertyTypeTable, typeName);
    if (!row) {
        throw ScriptError("UiScriptContext: Unknown property type");
    }
    schedule((this->*row->handler)(name, value));
}

void ScriptContext::reset() {
    // Must precede clearing the properties, since disconnect() edits listener lists kept with
    // their entries.
    for (ScriptContextOnChangedConnection& connection : m_applierConnections) {
        connection.disconnect();
    }
    m_applierConnections.clear();
    m_properties.clear();
    // Restarting is possible only because the old "#n" entries were just removed; otherwise new
    // names would collide with them.
    m_uniqueNameCounter = 1;
}

}  // namespace Ui
