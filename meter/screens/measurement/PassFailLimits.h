#pragma once
// The arithmetic of the pass/fail screen: which limit values are usable, the limits a screen
// starts from, the editor's fields of a limit and back, and the verdict on a reading. A limit is
// in the reading's display unit: dBm when the reading is shown in dBm (the "dBm form"), its own
// unit otherwise; the parameter store keeps watts in the dBm form. Pure functions.

namespace PassFail {

// The editor of one limit: a sign digit (0 plus, anything else minus), the digits before and
// after the point and, in the numeric form, the decimal exponent.
struct LimitFields {
    double sign = 0.0;
    double beforeDot = 0.0;
    double afterDot = 0.0;
    double exponent = 0.0;
};

struct Limits {
    double lower;
    double upper;
};

enum class Verdict {
    // A reading that is not a number leaves the verdict shown as it is.
    unchanged,
    pass,
    under,
    over,
};

// Exactly 0, or a magnitude below 1e13 with |v| + v × 0.0001 at least 1e-15; never NaN.
bool isUsable(double value);

// The limits in display units from the stored pair: the screen's scale when the pair is not
// usable (either value unusable, the lower not below the upper, or in the dBm form a stored power
// not above 0, which has no level in dBm).
Limits loadLimits(double storedLower, double storedUpper, bool dbmForm, double scaleMinimum,
                  double scaleMaximum);
// What the parameter store keeps of a limit: watts in the dBm form, the limit itself otherwise.
double storedValue(double limit, bool dbmForm);

LimitFields fieldsOf(double limit, bool dbmForm);
double limitOf(const LimitFields& fields, bool dbmForm);

// Outside a limit by more than a ten-thousandth of its magnitude fails; an infinite reading is
// over whatever its sign.
Verdict verdict(double reading, const Limits& limits);

double dbmFromWatts(double watts);
double wattsFromDbm(double dbm);

}  // namespace PassFail
