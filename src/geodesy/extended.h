// The extended-precision number the great-circle formulas compute with: 64-bit mantissa,
// every +, -, *, /, sqrt correctly rounded to nearest even, as the x87 does in its extended
// format.
//
// Where long double is that format (x86-64 Linux) it is used as it is, with the C library's
// routines. Elsewhere (arm64's long double has a 113-bit mantissa, 32-bit ARM's is a plain
// double) GNU MPFR computes at the same 64-bit precision: the basic operations give the same
// bits as the x87, sine, cosine and arc tangent are correctly rounded where the C library's
// long double routines are within an ulp. RIZUZEZ_EXTENDED_MPFR selects MPFR on x86-64 too,
// to compare the two.
//
// Internal to the geodesy code; the interface is the handful of operations the formulas take.
// SPDX-License-Identifier: MIT
#pragma once

#include <limits>

#if !defined(RIZUZEZ_EXTENDED_MPFR) && __LDBL_MANT_DIG__ != 64
#if __has_include(<mpfr.h>)
#define RIZUZEZ_EXTENDED_MPFR 1
#else
#error "long double has no 64-bit mantissa here: install GNU MPFR (Debian: libmpfr-dev) \
so that the distance and course are computed with one"
#endif
#endif

#if defined(RIZUZEZ_EXTENDED_MPFR)
#include <mpfr.h>
#else
#include <cmath>
#include <cstdlib>
#include <math.h>
#endif

namespace rizuzez::extended {

#if defined(RIZUZEZ_EXTENDED_MPFR)

inline constexpr mpfr_prec_t Precision = 64;

// An MPFR number of 64 bits with its mantissa inline: no allocation per value, so a
// temporary costs what its arithmetic costs. Every result is rounded to nearest even.
class Number {
public:
    Number() { init(); }
    Number(double v) { // NOLINT: doubles and extended numbers mix as long double and double do
        init();
        mpfr_set_d(m_v, v, MPFR_RNDN);
    }
    Number(long double v) { // exact for the literals used (0, 1, 2, 3, 60, 180)
        init();
        mpfr_set_ld(m_v, v, MPFR_RNDN);
    }
    Number(const Number& o) {
        init();
        mpfr_set(m_v, o.m_v, MPFR_RNDN);
    }
    Number& operator=(const Number& o) {
        mpfr_set(m_v, o.m_v, MPFR_RNDN);
        return *this;
    }
    ~Number() = default; // the mantissa lives in the object: nothing to free

    // A decimal constant rounded once to 64 bits, as a compiler rounds a long double literal.
    static Number decimal(const char* text) {
        Number n;
        mpfr_set_str(n.m_v, text, 10, MPFR_RNDN);
        return n;
    }

    explicit operator double() const { return mpfr_get_d(m_v, MPFR_RNDN); }

    mpfr_ptr get() { return m_v; }
    mpfr_srcptr get() const { return m_v; }

    friend Number operator+(const Number& a, const Number& b) { return apply(mpfr_add, a, b); }
    friend Number operator-(const Number& a, const Number& b) { return apply(mpfr_sub, a, b); }
    friend Number operator*(const Number& a, const Number& b) { return apply(mpfr_mul, a, b); }
    friend Number operator/(const Number& a, const Number& b) { return apply(mpfr_div, a, b); }
    friend bool operator<(const Number& a, const Number& b) { return mpfr_less_p(a.m_v, b.m_v); }
    friend bool operator>(const Number& a, const Number& b) { return mpfr_greater_p(a.m_v, b.m_v); }
    friend bool operator>=(const Number& a, const Number& b) {
        return mpfr_greaterequal_p(a.m_v, b.m_v);
    }
    friend bool operator==(const Number& a, const Number& b) { return mpfr_equal_p(a.m_v, b.m_v); }

private:
    static constexpr int Limbs = (Precision + GMP_NUMB_BITS - 1) / GMP_NUMB_BITS;

    void init() {
        mpfr_custom_init(m_limbs, Precision);
        mpfr_custom_init_set(m_v, MPFR_ZERO_KIND, 0, Precision, m_limbs);
    }
    template <typename Op> static Number apply(Op op, const Number& a, const Number& b) {
        Number r;
        op(r.m_v, a.m_v, b.m_v, MPFR_RNDN);
        return r;
    }

    mp_limb_t m_limbs[Limbs];
    mpfr_t m_v;
};

// op(result, x, rounding) of MPFR on a fresh number.
template <typename Op> Number unary(Op op, const Number& x) {
    Number r;
    op(r.get(), x.get(), MPFR_RNDN);
    return r;
}

inline Number sin(const Number& x) {
    return unary(mpfr_sin, x);
}
inline Number cos(const Number& x) {
    return unary(mpfr_cos, x);
}
inline Number sqrt(const Number& x) {
    return unary(mpfr_sqrt, x);
}
inline Number fabs(const Number& x) {
    return unary(mpfr_abs, x);
}
inline void sinCos(const Number& x, Number& s, Number& c) {
    mpfr_sin_cos(s.get(), c.get(), x.get(), MPFR_RNDN);
}
inline Number atan2(const Number& y, const Number& x) {
    Number r;
    mpfr_atan2(r.get(), y.get(), x.get(), MPFR_RNDN);
    return r;
}
inline bool isfinite(const Number& x) {
    return mpfr_number_p(x.get()) != 0;
}
inline Number decimal(const char* text) {
    return Number::decimal(text);
}

#else

using Number = long double;
static_assert(std::numeric_limits<Number>::digits == 64,
              "long double is not the x87 extended format: build with RIZUZEZ_EXTENDED_MPFR "
              "(GNU MPFR, Debian: libmpfr-dev)");

inline Number sin(Number x) {
    return std::sin(x);
}
inline Number cos(Number x) {
    return std::cos(x);
}
// glibc's sincosl runs the same reduction and kernels as sinl and cosl, once.
inline void sinCos(Number x, Number& s, Number& c) {
#if defined(__GLIBC__)
    ::sincosl(x, &s, &c);
#else
    s = std::sin(x);
    c = std::cos(x);
#endif
}
inline Number sqrt(Number x) {
    return std::sqrt(x);
}
inline Number atan2(Number y, Number x) {
    return std::atan2(y, x);
}
inline Number fabs(Number x) {
    return std::fabs(x);
}
inline bool isfinite(Number x) {
    return std::isfinite(x);
}
// strtold rounds correctly, as the compiler does a literal.
inline Number decimal(const char* text) {
    return std::strtold(text, nullptr);
}

#endif

// pi rounded once to the 64-bit mantissa.
inline Number pi() {
    return decimal("3.141592653589793238462643383279502884");
}

} // namespace rizuzez::extended
