// MPFR for the checks that need exact arithmetic: a number that frees itself, and
// binary64's exponent range.
#pragma once

#include <mpfr.h>

namespace greatest {

class big_float {
  public:
    explicit big_float(mpfr_prec_t precision) { mpfr_init2(value_, precision); }
    ~big_float() { mpfr_clear(value_); }
    big_float(const big_float&) = delete;
    big_float& operator=(const big_float&) = delete;

    mpfr_ptr get() { return value_; }
    mpfr_srcptr get() const { return value_; }

  private:
    mpfr_t value_;
};

// MPFR's exponents are those of a significand in [0.5, 1): binary64 spans 0.5 x 2^-1073
// (the smallest subnormal) to just below 1 x 2^1024. With the range narrowed to that while
// this lives, mpfr_check_range and mpfr_subnormalize round exactly as binary64 does,
// gradual underflow and overflow to infinity included. The range is global state, so it
// is narrowed only while a value is rounded.
class binary64_exponent_range {
  public:
    binary64_exponent_range() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
    }
    ~binary64_exponent_range() {
        mpfr_set_emin(emin_);
        mpfr_set_emax(emax_);
    }
    binary64_exponent_range(const binary64_exponent_range&) = delete;
    binary64_exponent_range& operator=(const binary64_exponent_range&) = delete;

  private:
    mpfr_exp_t emin_;
    mpfr_exp_t emax_;
};

}  // namespace greatest
