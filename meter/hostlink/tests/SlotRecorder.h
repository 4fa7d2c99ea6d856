#pragma once
// A handler of a message family that records, for every message it is given, the slot that took
// it (the class's index in the family's slot order) and the message's address. Built from the list
// of message classes in slot order, one override per class, so it cannot be out of step with a
// table a test writes by hand.

#include <cstddef>
#include <tuple>
#include <utility>
#include <vector>

namespace slots {

struct Visit {
    std::size_t slot;
    const void* message;
};

template <class Handler>
class Root : public Handler {
public:
    std::vector<Visit> visits;

protected:
    void record(std::size_t slot, const void* message) { visits.push_back({slot, message}); }
};

template <class Base, class Message, std::size_t Slot>
class One : public Base {
public:
    using Base::handle;
    void handle(const Message& message) override { this->record(Slot, &message); }
};

template <class Handler, class Tuple, class Indices>
struct Chain;
template <class Handler, class Tuple>
struct Chain<Handler, Tuple, std::index_sequence<>> {
    using type = Root<Handler>;
};
template <class Handler, class Tuple, std::size_t First, std::size_t... Rest>
struct Chain<Handler, Tuple, std::index_sequence<First, Rest...>> {
    using type = One<typename Chain<Handler, Tuple, std::index_sequence<Rest...>>::type,
                     std::tuple_element_t<First, Tuple>, First>;
};

// A concrete recorder for the message classes of `Tuple`, given in the handler's slot order.
template <class Handler, class Tuple>
using Recorder =
    typename Chain<Handler, Tuple, std::make_index_sequence<std::tuple_size_v<Tuple>>>::type;

}  // namespace slots
