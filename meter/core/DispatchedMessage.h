#pragma once
// The concrete message classes of a message family: each is one instantiation, made distinct by
// its tag and carrying the fields of its kind. `accept` calls the one operation of the family's
// handler that takes exactly this class (double dispatch).

#include <utility>

template <class Base, class Tag, class Fields>
class DispatchedMessage final : public Base, public Fields {
public:
    DispatchedMessage() = default;
    // The fields in declaration order, as for an aggregate.
    template <class... Args>
    explicit DispatchedMessage(Args&&... args) : Fields{std::forward<Args>(args)...} {}

    void accept(typename Base::Handler& handler) override { handler.handle(*this); }
};
