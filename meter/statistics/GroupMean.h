#pragma once
// The mean of a group of values, kept as its first value and the sum of the others' differences
// from it. Values that are all equal average to exactly that value, whatever their number: a plain
// sum over the count may miss it in the last bit (seven readings of 27.3 W give 27.300000000000004),
// and averages of a constant beam taken over groups of different sizes would then deviate by
// femtowatts. Spread values keep their digits as well, the differences being small beside them.
// A value class; meant for finite values.

#include <cstdint>

class GroupMean {
public:
    void add(double value);
    // Takes in the values of another group, as if each had been added here.
    void merge(const GroupMean& other);
    void reset() { *this = GroupMean(); }

    std::int32_t count() const { return m_count; }
    // Not-a-number while the group is empty.
    double mean() const;

private:
    double m_first = 0.0;
    // The sum of every value's difference from the first.
    double m_differences = 0.0;
    std::int32_t m_count = 0;
};
