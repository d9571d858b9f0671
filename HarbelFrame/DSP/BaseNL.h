#pragma once
/* Clip shapes: memoryless waveshaping curves with antiderivative anti-aliasing.

   A shape supplies its curve nl and the curve's first and second antiderivatives ad1 and ad2; a
   scheme turns them into one output per input sample:
     StandardNL  no anti-aliasing: nl(x);
     ADAA1       first order: the difference quotient of ad1 between the last two inputs;
     ADAA2       second order: the second divided difference of ad2 over the last three inputs.
   Where the inputs of a quotient lie closer than kIllConditioned the division is ill-conditioned;
   the schemes then fall back to the curve (or ad1) at the midpoint instead of dividing.

   A shape class template (HardClip<ADAA2>, ...) derives from BaseNL, the interface its users see,
   and from its scheme, which holds the per-channel history; the shape's nl, ad1 and ad2 answer
   both, so the scheme evaluates exactly the curve the user sees. Shapes are final, so the step
   behind BaseNL::process calls the curve without virtual dispatch. All arithmetic is in double
   precision; nothing allocates, locks or throws. One instance serves one channel of one voice.

   After reset the history is zero, which is not what a stream of zeros leaves wherever ad1(0) or
   ad2(0) is not 0: users wanting a click-free start run two samples of 0 through the step first. */

#include <cmath>
#include <cstdint>

// The user's view of a shape.
class BaseNL
{
  public:
    virtual ~BaseNL() = default;
    virtual void reset() noexcept = 0; // clears the scheme history, keeps the shape parameters
    virtual float process(float x) noexcept = 0;
    virtual double nl(double x) const noexcept = 0;  // the curve
    virtual double ad1(double x) const noexcept = 0; // its first antiderivative
    virtual double ad2(double x) const noexcept = 0; // its second antiderivative
};

// Scheme without anti-aliasing; the base of the other schemes.
class StandardNL
{
  public:
    static constexpr double kIllConditioned = 1e-5; // smallest input step that is divided by

    virtual ~StandardNL() = default;
    virtual void reset() noexcept {}
    virtual double process(double x) noexcept { return nl(x); }
    virtual double nl(double x) const noexcept = 0;
    virtual double ad1(double x) const noexcept = 0;
    virtual double ad2(double x) const noexcept = 0;
    virtual bool paramChanged() const noexcept { return false; } // true: the curve changed this sample

  protected:
    template <class Curve> double step(const Curve& curve, double x) noexcept { return curve.nl(x); }
};

// First-order scheme.
class ADAA1 : public StandardNL
{
  public:
    double x1{0.0};      // previous input
    double ad1Prev{0.0}; // ad1(x1)

    void reset() noexcept override;
    double process(double x) noexcept override;

  protected:
    template <class Curve> double step(const Curve& curve, double x) noexcept
    {
        const bool illConditioned = std::fabs(x - x1) < kIllConditioned || curve.paramChanged();
        const double a = curve.ad1(x);
        const double y = illConditioned ? curve.nl((x1 + x) / 2.0) : (a - ad1Prev) / (x - x1);
        ad1Prev = a;
        x1 = x;
        return y;
    }
};

// Second-order scheme; it never asks paramChanged. ad1Prev is cleared but not used.
class ADAA2 : public ADAA1
{
  public:
    double x2{0.0};      // the input before x1
    double ad2Prev{0.0}; // ad2(x1)
    double d1Prev{0.0};  // the previous first difference

    void reset() noexcept override;
    double process(double x) noexcept override;

  protected:
    template <class Curve> double step(const Curve& curve, double x) noexcept
    {
        const double g = curve.ad2(x);
        const double d =
            std::fabs(x - x1) < kIllConditioned ? curve.ad1((x1 + x) / 2.0) : (g - ad2Prev) / (x - x1);
        ad2Prev = g;
        double y;
        if (std::fabs(x - x2) < kIllConditioned)
        {
            const double m = (x2 + x) / 2.0;
            const double delta = m - x;
            y = std::fabs(delta) < kIllConditioned
                    ? curve.nl((m + x) / 2.0)
                    : (2.0 / delta) * (curve.ad1(m) + (g - curve.ad2(m)) / delta);
        }
        else
        {
            y = (2.0 / (x - x2)) * (d - d1Prev);
        }
        d1Prev = d;
        x2 = x1;
        x1 = x;
        return y;
    }
};

// Joins a shape's curve to its scheme; Shape is the final shape class.
template <class Shape, class Scheme> class NLShape : public BaseNL, public Scheme
{
  public:
    using Scheme::process; // the scheme's step on a double sample

    void reset() noexcept override { Scheme::reset(); }
    float process(float x) noexcept override
    {
        return float(Scheme::step(static_cast<const Shape&>(*this), double(x)));
    }
};

namespace NLMath
{
inline double sign(double x) noexcept
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}
} // namespace NLMath

template <class Scheme> class HardClip final : public NLShape<HardClip<Scheme>, Scheme>
{
  public:
    double nl(double x) const noexcept override { return !(x > -1.0) ? -1.0 : std::fmin(x, 1.0); }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x);
        return b <= 1.0 ? x * x / 2.0 : b - 0.5;
    }
    double ad2(double x) const noexcept override
    {
        if (std::fabs(x) <= 1.0) return x * x * x / 6.0;
        return NLMath::sign(x) * (x * x / 2.0 + 1.0 / 6.0) - x / 2.0;
    }
};

template <class Scheme> class ParabolaClip final : public NLShape<ParabolaClip<Scheme>, Scheme>
{
  public:
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (b < 1.0) return NLMath::sign(x) * (2.0 * b - x * x);
        return x < 0.0 ? -1.0 : 1.0;
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x);
        return b < 1.0 ? x * x - b * x * x / 3.0 + 1.0 / 3.0 : b;
    }
    double ad2(double x) const noexcept override
    {
        if (x >= 1.0) return x * x / 2.0 + 1.0 / 6.0;
        if (x <= -1.0) return -x * x / 2.0;
        return (x * x * x + x) / 3.0 + 1.0 / 12.0 - x * x * x * std::fabs(x) / 12.0;
    }
};

// Rises to 0.5 at |x| = 1 and falls back toward 0 beyond.
template <class Scheme> class FoldbackClip final : public NLShape<FoldbackClip<Scheme>, Scheme>
{
  public:
    double nl(double x) const noexcept override { return x / (x * x + 1.0); }
    double ad1(double x) const noexcept override { return std::log1p(x * x) / 2.0; }
    double ad2(double x) const noexcept override { return x * ad1(x) - x + std::atan(x); }
};

// A first-order shape: its ad1 constants make it the antiderivative of nl to their precision.
template <class Scheme> class WedgeClip final : public NLShape<WedgeClip<Scheme>, Scheme>
{
  public:
    static constexpr double kPole = 4.34783; // 0.0529 x^4 + 0.46 x^2 + 1 = (0.23 (x^2 + kPole))^2

    double nl(double x) const noexcept override
    {
        const double x2 = x * x;
        return (-0.085 * x2 * x + 0.85 * x) / (0.0529 * x2 * x2 + 0.46 * x2 + 1.0);
    }
    double ad1(double x) const noexcept override
    {
        const double q = x * x + kPole;
        return -0.803403 * std::log(q) - 11.5271 / q;
    }
    // The integral of ad1 as written, 0 at 0.
    double ad2(double x) const noexcept override
    {
        const double root = std::sqrt(kPole);
        const double angle = std::atan(x / root);
        return -0.803403 * (x * std::log(x * x + kPole) - 2.0 * x + 2.0 * root * angle) -
               11.5271 * angle / root;
    }
};

// Linear up to 1, a quadratic knee up to 3, then held at +-2; decimal constants used as written.
template <class Scheme> class CheatClip final : public NLShape<CheatClip<Scheme>, Scheme>
{
  public:
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (b <= 1.0) return x;
        if (b < 3.0) return NLMath::sign(x) * (b - (b - 1.0) * (b - 1.0) / 4.0);
        return x < 0.0 ? -2.0 : 2.0;
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (b <= 1.0) return x * x / 2.0;
        if (b < 3.0) return x * x / 2.0 - 0.08333333333 * (b - 1.0) * (b - 1.0) * (b - 1.0);
        return 2.0 * b - 2.166666667;
    }
    double ad2(double x) const noexcept override
    {
        const double b = std::fabs(x);
        const double s = NLMath::sign(x);
        if (b >= 3.0) return s * (x * x - 2.166666667 * b + 1.666666668);
        const double over = b - 1.0;
        const double knee = b > 1.0 ? s * 0.02083333333 * over * over * over * over : 0.0;
        return s * (0.1666666667 * x * x * b) - knee;
    }
};

// Folders: period 4, peaks +-1 at the odd integers. With limitFolds the curve stops folding at
// |x| = 2 folds + 1 and continues flat at the last peak.
struct FoldLimit
{
    bool limitFolds{false};
    int32_t folds{0};

    double lastPeak() const noexcept { return 2.0 * folds + 1.0; }                         // c
    double peakSign() const noexcept { return 1.0 - 2.0 * std::fmod(double(folds), 2.0); } // g, +-1
    bool held(double b) const noexcept { return limitFolds && b > lastPeak(); }
    double foldArea() const noexcept { return 2.0 * folds * (double(folds) + 1.0); } // m
};

// Triangle folding: x up to |x| = 1, folding back at every odd integer.
template <class Scheme> class Trifolder final : public NLShape<Trifolder<Scheme>, Scheme>, public FoldLimit
{
  public:
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x), s = NLMath::sign(x);
        if (held(b)) return s * peakSign();
        const double e = b + 1.0;
        const double k = std::trunc(e / 2.0);
        return s * (std::fmod(e, 2.0) - 1.0) * (1.0 - 2.0 * std::fmod(k, 2.0));
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (held(b)) return 0.5 + (b - lastPeak()) * peakSign();
        const double a = std::fmod(1.0 + b, 2.0);
        const double t = 1.0 - 2.0 * std::fmod(std::trunc((1.0 + b) / 2.0), 2.0);
        return (1.0 - t) / 2.0 + (a - 1.0) * (a - 1.0) * t / 2.0;
    }
    double ad2(double x) const noexcept override
    {
        const double b = std::fabs(x), s = NLMath::sign(x);
        if (held(b))
        {
            const double h = s * peakSign();
            return x * x * h / 2.0 + x / 2.0 - lastPeak() * peakSign() * x + (foldArea() + 1.0 / 6.0) * h;
        }
        const double k = s * std::trunc((1.0 + b) / 2.0);
        const double t = 1.0 - 2.0 * std::fmod(std::fabs(k), 2.0);
        const double u = s * (std::fmod(1.0 + b, 2.0) - 1.0);
        return k + (1.0 - t) * u / 2.0 + t * u * u * u / 6.0;
    }
};

// Parabolic folding: arcs with peaks +-1 at the odd integers; s (2|x| - x^2) up to |x| = 2.
template <class Scheme> class Parafolder final : public NLShape<Parafolder<Scheme>, Scheme>, public FoldLimit
{
  public:
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x), s = NLMath::sign(x);
        if (held(b)) return s * peakSign();
        const double p = std::trunc(b / 2.0) + 1.0;
        const double t = 1.0 - 2.0 * std::fmod(p, 2.0);
        const double y = x - (2.0 * p - 1.0) * s;
        return t * s * (y * y - 1.0);
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (held(b)) return 2.0 / 3.0 - (lastPeak() - b) * peakSign();
        const double y = std::fmod(2.0 + b, 4.0) - 2.0;
        return y * y - std::fabs(y) * y * y / 3.0;
    }
    double ad2(double x) const noexcept override
    {
        const double b = std::fabs(x), s = NLMath::sign(x);
        if (held(b))
        {
            const double h = s * peakSign();
            return x * x * h / 2.0 + 2.0 * x / 3.0 - lastPeak() * peakSign() * x +
                   (foldArea() + 1.0 / 12.0) * h;
        }
        const double p = std::trunc(b / 2.0) + 1.0;
        const double q = std::trunc(p / 2.0);
        const double t = 1.0 - 2.0 * std::fmod(p, 2.0);
        const double y = x - 4.0 * s * q;
        return y * y * y / 3.0 + y * y * y * y * t * s / 12.0 + (8.0 / 3.0) * q * s;
    }
};

// Dead zone of total width `width` around 0; outside it the signal moves toward 0 by width / 2.
template <class Scheme> class CenterClip final : public NLShape<CenterClip<Scheme>, Scheme>
{
  public:
    double width{0.0};
    bool changed{false}; // raised by the owner for a sample in which width changed

    bool paramChanged() const noexcept override { return changed; }
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x), h = width / 2.0;
        return b < h ? 0.0 : NLMath::sign(x) * (b - h);
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x), h = width / 2.0;
        return h > b ? 0.0 : h * h / 2.0 + x * x / 2.0 - h * b;
    }
    double ad2(double x) const noexcept override
    {
        const double b = std::fabs(x), h = width / 2.0;
        if (h > b) return 0.0;
        const double y = x - NLMath::sign(x) * h;
        return y * y * y / 6.0;
    }
};

// Soft centre clip: below |x| = threshold the signal fades in by a fifth-order smooth step.
template <class Scheme> class CenterClipSoft final : public NLShape<CenterClipSoft<Scheme>, Scheme>
{
  public:
    double threshold{0.0};
    bool changed{false};

    bool paramChanged() const noexcept override { return changed; }
    double nl(double x) const noexcept override
    {
        const double b = std::fabs(x);
        if (threshold <= 0.0 || b >= threshold) return x;
        const double r = b / threshold;
        return x * r * r * r * (10.0 - 15.0 * r + 6.0 * r * r);
    }
    double ad1(double x) const noexcept override
    {
        const double b = std::fabs(x), t = threshold;
        if (t <= 0.0) return x * x / 2.0;
        if (b >= t) return x * x / 2.0 - t * t / 7.0;
        const double r = b / t, r5 = r * r * r * r * r;
        return t * t * r5 * (2.0 - 2.5 * r + 6.0 / 7.0 * r * r);
    }
    double ad2(double x) const noexcept override
    {
        const double b = std::fabs(x), t = threshold, s = NLMath::sign(x);
        if (t <= 0.0) return x * x * x / 6.0;
        if (b >= t) return x * x * x / 6.0 - t * t * x / 7.0 + s * 5.0 * t * t * t / 84.0;
        const double r = b / t, r6 = r * r * r * r * r * r;
        return s * t * t * t * r6 * (1.0 / 3.0 - 5.0 / 14.0 * r + 3.0 / 28.0 * r * r);
    }
};

// The instances the modules use are compiled once, in BaseNL.cpp.
extern template class HardClip<ADAA2>;
extern template class ParabolaClip<ADAA2>;
extern template class FoldbackClip<ADAA2>;
extern template class WedgeClip<ADAA1>;
extern template class CheatClip<ADAA2>;
extern template class Trifolder<ADAA2>;
extern template class Parafolder<ADAA2>;
extern template class CenterClip<ADAA1>;
extern template class CenterClipSoft<StandardNL>;
