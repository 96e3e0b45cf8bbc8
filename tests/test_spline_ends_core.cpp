#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/cubic_spline_core.hpp"
#include "tests/core_support.hpp"

namespace ondrivo {
namespace {

using Vec = std::vector<double>;
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

constexpr SplineEndKind not_a_knot = SplineEndKind::not_a_knot;
constexpr SplineEndKind first = SplineEndKind::first_derivative;
constexpr SplineEndKind second = SplineEndKind::second_derivative;
constexpr SplineEndKind periodic = SplineEndKind::periodic;

constexpr SplineEnds periodic_ends{{periodic, 0.0}, {periodic, 0.0}};

CubicSplineCore created(SplineEnds ends) {
    Result<CubicSplineCore> core = CubicSplineCore::create(ends);
    EXPECT_TRUE(core.ok()) << core.message();
    return std::move(core.value());
}

CubicSplineCore fitted(SplineEnds ends, Vec x, const Vec& y) {
    CubicSplineCore core = created(ends);
    const Status status = core.fit(std::move(x), y);
    EXPECT_TRUE(status.ok()) << status.message();
    return core;
}

using testing::derivative;
using testing::eval;
using testing::eval_each;
using testing::eval_many;
using testing::integral;

// Within 1e-13 of the reference, relative to its magnitude or to 1 for
// references below 1 (the data are of order 1; a coefficient that is 0 in
// exact arithmetic comes out of either solve as a few ulps of 1).
void expect_close(double expected, double got, const std::string& what) {
    EXPECT_LE(std::fabs(got - expected), 1e-13 * std::max(1.0, std::fabs(expected)))
        << what << ": expected " << testing::exact_text(expected) << ", got " << testing::exact_text(got);
}

// ---- against SciPy --------------------------------------------------------------

struct Reference {
    const char* name;
    SplineEnds ends;
    Vec x, y;
    std::vector<std::array<double, 3>> pieces;  // b, c, d of each piece
    double at[3][3];  // value, first and second derivative at the queries
    double areas[3];  // integrals over the intervals
};

const double reference_queries[] = {-1.3, 0.35, 5.1};
const double reference_intervals[][2] = {{-1.3, 5.1}, {0.3, 2.9}, {4.5, 13.0}};

// scipy.interpolate.CubicSpline(x, y, bc_type) of SciPy 1.17.1: its c[2],
// c[1], c[0] per piece, cs(q), cs(q, 1), cs(q, 2), cs.integrate(a, b); a
// periodic spline extrapolates periodically there.
const Reference references[] = {
    {"natural n=6", {{second, 0.0}, {second, 0.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{-3.127072281866348, 6.661338147750939e-16, 1.7170571350042074}, {-0.6029982934101623, 3.605819983508836, -1.0260276459326665}, {3.1963406000132557, 1.1433536332704375, -4.302831796228291}, {-0.07869337998877493, -6.601743599940487, 3.5772635766430727}, {0.8934995937463346, 7.349584348967496, -4.0831024160930545}},
     {{1.492819440822009, 5.578407392604983, -13.393045653032816}, {0.17914352601008363, -2.4960537847523017, 3.605819983508837}, {1.5989659076196574, -9.518411567290958, -26.94847594621416}},
     {7.783646730203364, 2.0642268034697855, -6472.926212570134}},
    {"clamped n=6", {{first, 0.0}, {first, 0.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{0.0, -7.640205216527489, 6.249855848683584}, {-1.508999205573616, 5.484492065708037, -1.958741323426271}, {3.5054047585808026, 0.7835128894849845, -4.561608774829055}, {-0.48091725085259657, -7.427382905207314, 4.450373024992597}, {2.7712784323208535, 9.929071892263817, -13.598300650960583}},
     {{-25.442880115489295, 51.55130271579725, -64.02928605278694}, {0.5320374304876914, -3.0513216271780257, -2.1557131508194516}, {-34.50225999458144, -81.36714377781041, -118.84452285527027}},
     {-16.820559898005456, 1.924096133608548, -25828.7262429805}},
    {"periodic n=6", {{periodic, 0.0}, {periodic, 0.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{1.3250708845697345, -10.899858256329473, 8.202276753360431}, {-1.8773838468516957, 6.3249229257274315, -2.433678896453516}, {3.5698293531214453, 0.48409357423899513, -4.241533789809747}, {-0.4301148507862887, -7.15066724741855, 4.207454234938337}, {2.3099432770628434, 9.258404268840959, -11.199034736205794}},
     {{0.37650099520422897, -4.466864973955146, 0.8455007509409143}, {0.6802147889993749, -3.290493188000938, -4.574935330602042}, {-0.2947213199973149, 2.01438862343256, 6.80901649996643}},
     {1.6034360301972426, 1.9749341322407863, 3.526450745671027}},
    {"((1, 0.5), (2, -1.0)) n=6", {{first, 0.5}, {second, -1.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{0.5, -8.898838552144285, 7.027495307727987}, {-1.627955870641859, 5.858901594084486, -2.2408834447277024}, {3.4437904660161296, 0.48078132673799945, -3.8859053575710996}, {-0.1760497280750597, -6.51384831688998, 3.567259127010307}, {0.9739484219532456, 7.398462278450214, -4.388034599139006}},
     {{-29.928444344202234, 59.26638144575604, -72.61214050456687}, {0.5861961386811626, -3.1465824609109645, -3.0399369580597995}, {0.37885431647170265, -11.915539805851203, -29.961028354317428}},
     {-5.922943326467097, 2.0856071104292813, -7102.245938631989}},
    {"('not-a-knot', 'natural') n=6", {{not_a_knot, 0.0}, {second, 0.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{-4.650485610009133, 3.738092298522536, -0.5140679278998542}, {-0.17283624609036816, 2.658549649932842, -0.5140679278998528}, {3.0938327722344625, 1.4247866229731965, -4.487142813014019}, {-0.04253751825284393, -6.652070440452039, 3.59458252985555}, {0.8866127629394901, 7.366801425984606, -4.092667458880337}},
     {{14.69241451511094, -16.975849980619987, 11.485914434663936}, {0.008205680657107951, -2.2227409645465537, 6.396641948455378}, {1.590022592613554, -9.549689257205369, -27.011605228610218}},
     {13.350351973643507, 2.052887978074134, -6488.476096651268}},
    {"((2, 0.0), 'not-a-knot') n=6", {{second, 0.0}, {not_a_knot, 0.0}}, {0.0, 0.7, 1.5, 2.1, 3.4, 4.0}, {1.2, -0.4, 0.9, 2.3, -1.1, 1.2},
     {{-3.136902256839378, 1.3322676295501878e-15, 1.737118308418553}, {-0.5833383434641034, 3.647948447678962, -1.109406897936041}, {3.123317928785037, 0.9853718926324622, -3.8366881417532803}, {0.16214100685044802, -5.920666762523442, 2.9108527627487644}, {-0.47356906857426884, 5.431659012196739, 2.9108527627487706}},
     {{1.4615240102956317, 5.670287566842685, -13.549522805664711}, {0.17656315757966343, -2.4985112784955588, 3.6479484476789636}, {28.09344675205702, 43.23116502592647, 40.55401620443093}},
     {17.485615067314495, 2.1840153679521004, 7748.307530048564}},
    {"natural n=3", {{second, 0.0}, {second, 0.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 0.9},
     {{-3.1982142857142866, 1.3322676295501878e-15, 1.8622448979591832}, {-0.46071428571428596, 3.9107142857142847, -1.6294642857142845}},
     {{1.2663265306122486, 6.24336734693877, -14.525510204081627}, {0.16046874999999985, -2.513839285714286, 3.9107142857142874}, {-65.51999999999987, -60.685714285714205, -35.196428571428534}},
     {-44.75997959183664, 2.2910727040816354, -6919.8047014508875}},
    {"clamped n=3", {{first, 0.0}, {first, 0.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 0.9},
     {{0.0, -8.808673469387756, 7.919096209912538}, {-0.691071428571429, 7.821428571428571, -6.157924107142857}},
     {{-31.08491253644316, 63.05236880466474, -79.38629737609331}, {0.46046874999999987, -3.2558035714285714, -0.987244897959183}, {-376.5744642857141, -289.51473214285704, -146.92633928571425}},
     {-373.6120812682213, -10.843341813957736, -30257.860977608816}},
    {"periodic n=3", {{periodic, 0.0}, {periodic, 0.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 1.2},
     {{-0.28571428571428586, -8.571428571428571, 8.16326530612245}, {-0.28571428571428586, 8.571428571428571, -7.142857142857142}},
     {{0.8653061224489796, -2.7346938775510203, -7.346938775510207}, {0.39999999999999997, -3.285714285714285, 0.0}, {-0.2938775510204077, -1.7551020408163307, 12.244897959183657}},
     {2.501224489795919, 0.7947193877551024, 3.2098214285714293}},
    {"((1, 0.5), (2, -1.0)) n=3", {{first, 0.5}, {second, -1.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 0.9},
     {{0.5, -9.046881016557567, 7.238984542604104}, {-1.5243261455525612, 6.154986522911052, -2.772911051212939}},
     {{-30.64327795808351, 60.72354227405249, -74.55784146542715}, {0.577128537735849, -3.1724898921832883, -2.8918944936465145}, {-124.15415094339622, -108.41111859838276, -60.894878706199464}},
     {-111.86909540312084, 1.0848762491519466, -12124.92037918352}},
    {"('not-a-knot', 'natural') n=3", {{not_a_knot, 0.0}, {second, 0.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 0.9},
     {{-5.300931677018635, 5.100931677018638, -1.1335403726708102}, {0.1740683229813665, 2.7204968944099375, -1.1335403726708069}},
     {{19.202173913043495, -24.310403726708103, 19.043478260869595}, {-0.0790625000000002, -2.1468555900621116, 7.821428571428575}, {-43.52478260869559, -41.72158385093163, -24.484472049689423}},
     {-18.40218633540366, 2.4500962732919267, -4780.9713412267065}},
    {"((2, 0.0), 'not-a-knot') n=3", {{second, 0.0}, {not_a_knot, 0.0}}, {0.0, 0.7, 1.5}, {1.2, -0.4, 0.9},
     {{-2.8663961038961046, 5.551115123125783e-16, 1.185064935064935}, {-1.1243506493506494, 2.488636363636364, 1.1850649350649347}},
     {{2.3227272727272745, 3.1418831168831147, -9.24350649350649}, {0.24757102272727255, -2.4308847402597404, 2.488636363636364}, {143.7814285714285, 89.60422077922075, 36.262987012987}},
     {172.40851948051937, 12.147740259740262, 8137.184019886365}},
    {"natural n=2", {{second, 0.0}, {second, 0.0}}, {0.0, 0.7}, {1.2, -0.4},
     {{-2.285714285714286, 1.2688263138573218e-15, -1.812609019796174e-15}},
     {{4.171428571428577, -2.2857142857142985, 1.66760029821248e-14}, {0.4, -2.2857142857142856, -1.2688263138573216e-15}, {-10.457142857143065, -2.2857142857144144, -5.292818337804828e-14}},
     {-20.11428571428596, -6.38857142857145, -159.80000000001186}},
    {"clamped n=2", {{first, 0.0}, {first, 0.0}}, {0.0, 0.7}, {1.2, -0.4},
     {{0.0, -9.79591836734694, 9.329446064139944}},
     {{-35.851895043731794, 72.76967930029156, -92.36151603498544}, {0.3999999999999998, -3.4285714285714297, 0.0}, {983.9685131195336, 628.0583090379009, 265.8892128279884}},
     {1138.5879883381924, 88.51521865889215, 58792.036734693895}},
    {"periodic n=2", {{periodic, 0.0}, {periodic, 0.0}}, {0.0, 0.7}, {1.2, 1.2},
     {{0.0, 0.0, 0.0}},
     {{1.2, 0.0, 0.0}, {1.2, 0.0, 0.0}, {1.2, 0.0, 0.0}},
     {7.68, 3.1200000000000006, 10.200000000000001}},
    {"((1, 0.5), (2, -1.0)) n=2", {{first, 0.5}, {second, -1.0}}, {0.0, 0.7}, {1.2, -0.4},
     {{0.5, -5.719387755102042, 2.4854227405247817}},
     {{-14.576239067055397, 27.97150145772595, -30.825072886297384}, {0.7809375, -2.590178571428572, -6.2193877551020424}, {184.6825364431487, 136.09978134110787, 64.61516034985424}},
     {175.2622896015549, 2.697032555879489, 13524.36066113946}},
    {"('not-a-knot', 'natural') n=2", {{not_a_knot, 0.0}, {second, 0.0}}, {0.0, 0.7}, {1.2, -0.4},
     {{-2.285714285714286, 1.2688263138573218e-15, -1.812609019796174e-15}},
     {{4.171428571428577, -2.2857142857142985, 1.66760029821248e-14}, {0.4, -2.2857142857142856, -1.2688263138573216e-15}, {-10.457142857143065, -2.2857142857144144, -5.292818337804828e-14}},
     {-20.11428571428596, -6.38857142857145, -159.80000000001186}},
    {"((2, 0.0), 'not-a-knot') n=2", {{second, 0.0}, {not_a_knot, 0.0}}, {0.0, 0.7}, {1.2, -0.4},
     {{-2.2857142857142865, 1.9032394707859826e-15, -1.812609019796174e-15}},
     {{4.17142857142858, -2.2857142857143007, 1.7944829295982122e-14}, {0.39999999999999986, -2.2857142857142856, 0.0}, {-10.457142857143051, -2.285714285714408, -5.1659357064190956e-14}},
     {-20.114285714285938, -6.388571428571449, -159.80000000001147}},
};

TEST(SplineEnds, MatchSciPysCubicSpline) {
    for (const Reference& r : references) {
        SCOPED_TRACE(r.name);
        const CubicSplineCore core = fitted(r.ends, r.x, r.y);
        ASSERT_EQ(core.segments().size(), r.pieces.size());
        for (std::size_t i = 0; i < r.pieces.size(); ++i) {
            const SplineSegment& p = core.segments()[i];
            EXPECT_EQ(p.a, r.y[i]);
            EXPECT_EQ(p.x_start, r.x[i]);
            expect_close(r.pieces[i][0], p.b, "b of piece " + std::to_string(i));
            expect_close(r.pieces[i][1], p.c, "c of piece " + std::to_string(i));
            expect_close(r.pieces[i][2], p.d, "d of piece " + std::to_string(i));
        }
        for (std::size_t k = 0; k < 3; ++k) {
            const double q = reference_queries[k];
            for (std::size_t order = 0; order < 3; ++order) {
                expect_close(r.at[k][order], derivative(core, q, order),
                             "order " + std::to_string(order) + " at " + std::to_string(q));
            }
            const double a = reference_intervals[k][0];
            const double b = reference_intervals[k][1];
            expect_close(r.areas[k], integral(core, a, b), "integral from " + std::to_string(a));
        }
    }
}

// ---- exactness and the conditions themselves --------------------------------------

Vec unequal_grid(std::mt19937_64& rng, std::size_t n) {
    std::uniform_real_distribution<double> step(0.05, 1.5);
    Vec x(n);
    x[0] = -1.7;
    for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + step(rng);
    return x;
}

Vec values(std::mt19937_64& rng, std::size_t n) {
    std::normal_distribution<double> d(0.0, 3.0);
    Vec y(n);
    for (double& v : y) v = d(rng);
    return y;
}

// Data of a cubic (or of a line), fitted under ends that state its true
// slopes or second derivatives, or not-a-knot at one end, give that cubic
// back inside and outside the knots, for every n the ends allow.
TEST(SplineEnds, ReproduceTheCubicWhoseEndsTheyState) {
    struct Poly {
        double c0, c1, c2, c3;
        double operator()(double v) const { return ((c3 * v + c2) * v + c1) * v + c0; }
        double slope(double v) const { return (3.0 * c3 * v + 2.0 * c2) * v + c1; }
        double curvature(double v) const { return 6.0 * c3 * v + 2.0 * c2; }
    };
    const Poly cubic{-7.0, 3.0, -1.25, 0.5};
    const Poly line{0.75, -2.5, 0.0, 0.0};
    std::mt19937_64 rng(71);
    for (std::size_t n : {2u, 3u, 4u, 7u, 40u}) {
        const Vec x = unequal_grid(rng, n);
        for (const Poly& p : {cubic, line}) {
            const double x0 = x.front();
            const double xl = x.back();
            struct Case {
                SplineEnds ends;
                std::size_t min_n;  // below it the condition does not pin a cubic
            };
            const Case cases[] = {
                {{{first, p.slope(x0)}, {first, p.slope(xl)}}, 2},
                {{{second, p.curvature(x0)}, {second, p.curvature(xl)}}, 2},
                {{{first, p.slope(x0)}, {second, p.curvature(xl)}}, 2},
                {{{not_a_knot, 0.0}, {first, p.slope(xl)}}, 3},
                {{{second, p.curvature(x0)}, {not_a_knot, 0.0}}, 3},
                {{{second, 0.0}, {second, 0.0}}, p.c3 == 0.0 ? 2 : SIZE_MAX},  // natural: lines only
            };
            for (const Case& c : cases) {
                if (n < c.min_n) continue;
                Vec y(n);
                std::transform(x.begin(), x.end(), y.begin(), p);
                const CubicSplineCore core = fitted(c.ends, x, y);
                for (double q = x0 - 2.0; q <= xl + 2.0; q += 0.0625) {
                    EXPECT_NEAR(p(q), eval(core, q), 1e-9 * (1.0 + std::fabs(p(q)))) << "n=" << n << " q=" << q;
                    EXPECT_NEAR(p.slope(q), derivative(core, q, 1), 1e-8 * (1.0 + std::fabs(p.slope(q))))
                        << "n=" << n << " q=" << q;
                }
            }
        }
    }
}

// On random data the end rows hold: the stated derivative at each end, to
// rounding, and exactly a second derivative stated at x[0] (2 * (v / 2) at
// t = 0). A not-a-knot end keeps the third derivative across its second knot.
TEST(SplineEnds, TheStatedConditionsHoldAtTheEnds) {
    std::mt19937_64 rng(72);
    for (std::size_t n : {2u, 3u, 4u, 9u, 100u}) {
        const Vec x = unequal_grid(rng, n);
        const Vec y = values(rng, n);
        const double x0 = x.front();
        const double xl = x.back();
        for (const SplineEnds& ends : {SplineEnds{{first, 2.5}, {first, -4.0}}, SplineEnds{{second, 3.0}, {second, -0.5}},
                                       SplineEnds{{second, -6.0}, {first, 1.5}}, SplineEnds{{not_a_knot, 0.0}, {second, 2.0}},
                                       SplineEnds{{first, -1.0}, {not_a_knot, 0.0}}}) {
            const CubicSplineCore core = fitted(ends, x, y);
            const auto holds = [&](const SplineEnd& end, double at, bool left) {
                if (end.kind == first) {
                    EXPECT_NEAR(end.value, derivative(core, at, 1), 1e-11 * (1.0 + std::fabs(end.value))) << "n=" << n;
                } else if (end.kind == second && left) {
                    EXPECT_EQ(end.value, derivative(core, at, 2)) << "n=" << n;
                } else if (end.kind == second) {
                    EXPECT_NEAR(end.value, derivative(core, at, 2), 1e-10) << "n=" << n;
                } else if (n >= 3) {
                    const auto pieces = core.segments();
                    const SplineSegment& outer = left ? pieces.front() : pieces.back();
                    const SplineSegment& inner = left ? pieces[1] : pieces[pieces.size() - 2];
                    EXPECT_NEAR(outer.d, inner.d, 1e-10 * (1.0 + std::fabs(inner.d))) << "n=" << n;
                }
            };
            holds(ends.left, x0, true);
            holds(ends.right, xl, false);
        }
    }
}

// ---- periodic -------------------------------------------------------------------

Vec periodic_values(std::mt19937_64& rng, std::size_t n) {
    Vec y = values(rng, n);
    y.back() = y.front();
    return y;
}

// Value, slope and second derivative meet across the period, for every n a
// periodic spline takes (n = 3 solves the two-unknown cyclic system, where
// both wrap-around factors fall on one unknown).
TEST(SplinePeriodic, ValueSlopeAndCurvatureMeetAcrossThePeriod) {
    std::mt19937_64 rng(73);
    for (std::size_t n : {3u, 4u, 5u, 8u, 200u}) {
        const Vec x = unequal_grid(rng, n);
        const CubicSplineCore core = fitted(periodic_ends, x, periodic_values(rng, n));
        for (std::size_t order = 0; order < 3; ++order) {
            const double start = derivative(core, x.front(), order);
            const double end = derivative(core, x.back(), order);
            EXPECT_NEAR(start, end, 1e-11 * (1.0 + std::fabs(start))) << "n=" << n << " order " << order;
        }
    }
}

// The value of the piece that bisection selects for q, in the stated order.
double piece_value(const CubicSplineCore& core, double q) {
    const auto x = core.x_values();
    const auto above = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), q) - x.begin());
    const SplineSegment& p = core.segments()[std::min(above == 0 ? 0 : above - 1, x.size() - 2)];
    const double t = q - p.x_start;
    return ((p.d * t + p.c) * t + p.b) * t + p.a;
}

// Queries k periods away give the query inside the period. On dyadic knots
// q + kP, q + kP - x[0], the fmod and x[0] + r are all exact, so the wrapped
// query is q itself and every value is q's bit for bit. On other knots the
// wrap rounds q + kP - x[0] once and x[0] + r once: the query moves by at
// most an ulp of |q + kP| + |x[0]|, the value by that times the slope.
// Queries inside the knots, x[n-1] included, are never moved.
TEST(SplinePeriodic, QueriesWholePeriodsAwayGiveTheQueryInside) {
    const Vec x = {-1.0, -0.25, 0.5, 2.0, 2.375};  // P = 3.375
    const CubicSplineCore dyadic = fitted(periodic_ends, x, {1.5, -2.0, 0.25, 3.0, 1.5});
    const double period = 3.375;
    for (double q : {-1.0, -0.875, 0.0, 0.5, 1.125, 2.25}) {
        for (double k : {-1000.0, -3.0, -1.0, 1.0, 2.0, 7.0, 1000.0}) {
            for (std::size_t order = 0; order < 3; ++order) {
                EXPECT_SAME_BITS(derivative(dyadic, q, order), derivative(dyadic, q + k * period, order))
                    << "q=" << q << " k=" << k << " order " << order;
            }
        }
    }
    const SplineSegment& last = dyadic.segments().back();
    EXPECT_SAME_BITS(((last.d * 0.375 + last.c) * 0.375 + last.b) * 0.375 + last.a, eval(dyadic, 2.375));

    std::mt19937_64 rng(74);
    const Vec xr = unequal_grid(rng, 30);
    const CubicSplineCore core = fitted(periodic_ends, xr, periodic_values(rng, 30));
    const double p = xr.back() - xr.front();
    std::uniform_real_distribution<double> inside(xr.front(), xr.back());
    double slope = 0.0;
    for (double q = xr.front(); q <= xr.back(); q += 0.01) slope = std::max(slope, std::fabs(derivative(core, q, 1)));
    for (int i = 0; i < 200; ++i) {
        const double q = i == 0 ? xr.back() : inside(rng);
        EXPECT_SAME_BITS(piece_value(core, q), eval(core, q)) << "q=" << q;
        for (double k : {-50.0, -1.0, 1.0, 4.0, 50.0}) {
            const double moved = q + k * p;
            const double ulp = 2.0 * std::numeric_limits<double>::epsilon() * (std::fabs(moved) + std::fabs(xr.front()));
            EXPECT_NEAR(eval(core, q), eval(core, moved), 4.0 * ulp * slope + 1e-14) << "q=" << q << " k=" << k;
        }
    }
}

// +-inf give NaN (as the wrap's fmod does); integrals inside the knots are
// the pieces' own sum, bit for bit, and outside them add whole periods.
TEST(SplinePeriodic, InfinitiesGiveNaNAndIntegralsAddWholePeriods) {
    const Vec x = {-3.3, -1.0, 0.5, 1.25};
    const CubicSplineCore core = fitted(periodic_ends, x, {1.0, 3.0, -1.0, 1.0});
    for (double q : {inf, -inf, nan}) {
        EXPECT_TRUE(std::isnan(eval(core, q))) << q;
        for (std::size_t order : {1u, 2u, 3u, 4u}) EXPECT_TRUE(std::isnan(derivative(core, q, order))) << q;
        EXPECT_TRUE(std::isnan(eval_many(core, {0.25, q, 7.0})[1])) << q;
        EXPECT_TRUE(std::isnan(integral(core, 0.5, q))) << q;
    }
    // Inside: no bound moves (x[0] + (q - x[0]) is not q for these).
    const SplineSegment& p1 = core.segments()[1];
    const auto f = [&](double t) { return ((((p1.d * 0.25) * t + p1.c / 3.0) * t + p1.b * 0.5) * t + p1.a) * t; };
    EXPECT_SAME_BITS(f(0.3 - -1.0) - f(0.0123 - -1.0), integral(core, 0.0123, 0.3));

    const double p = x.back() - x.front();
    const double one = integral(core, x.front(), x.back());
    EXPECT_NEAR(5.0 * one, integral(core, x.front() - 2.0 * p, x.back() + 2.0 * p), 1e-12);
    EXPECT_NEAR(integral(core, -0.5, 1.0) + 3.0 * one, integral(core, -0.5, 1.0 + 3.0 * p), 1e-12);
    EXPECT_NEAR(integral(core, 0.5, 1.25) + integral(core, -3.3, -2.0), integral(core, -4.05, -2.0), 1e-12);
    EXPECT_NEAR(integral(core, -0.5, 1.0), integral(core, -0.5 + p, 1.0 + p), 1e-12);  // one period outside
}

// eval_many and derivative_many of queries far outside the knots, in
// batches longer than a chunk, unsorted, sorted and in place: each value is
// the single call's, bit for bit.
TEST(SplinePeriodic, BatchesEqualSingleCallsBitForBit) {
    std::mt19937_64 rng(75);
    const Vec x = unequal_grid(rng, 40);
    const CubicSplineCore core = fitted(periodic_ends, x, periodic_values(rng, 40));
    const double p = x.back() - x.front();
    std::uniform_real_distribution<double> u(x.front() - 30.0 * p, x.back() + 30.0 * p);
    Vec q(1500);
    for (double& v : q) v = u(rng);
    q[700] = x.back();
    q[701] = x.front();
    for (std::size_t order = 0; order < 4; ++order) testing::expect_batches_equal_singles(core, order, q);
    Vec sorted = q;
    std::sort(sorted.begin(), sorted.end());
    for (const Vec* batch : {&q, &sorted}) {
        EXPECT_SAME_BITS_ALL(eval_each(core, *batch), eval_many(core, *batch));
        Vec in_place = *batch;
        ASSERT_TRUE(core.eval_many(in_place, in_place).ok());
        EXPECT_SAME_BITS_ALL(eval_each(core, *batch), in_place);
    }
    // try_eval (the C interface's single call) wraps on a path of its own.
    q.insert(q.end(), {inf, -inf, nan});
    for (double v : q) {
        double one = 7.0;
        EXPECT_TRUE(core.try_eval(v, one));
        EXPECT_SAME_BITS(eval(core, v), one) << "q=" << v;
    }
}

// The integral over one period that the fit keeps is the pieces' own sum
// over [x[0], x[n-1]] bit for bit, for sizes that take every branch of the
// fit's pass that adds it up (two pieces at a time): on dyadic knots
// [x[0] - 2P, x[0]] is that sum plus the kept one, every step exact.
TEST(SplinePeriodic, TheKeptPeriodIntegralIsThePiecesSum) {
    std::mt19937_64 rng(76);
    std::uniform_int_distribution<int> eighths(1, 16);
    for (std::size_t n : {3u, 4u, 5u, 6u, 7u, 41u, 200u}) {
        Vec x(n, -2.0);
        for (std::size_t i = 1; i < n; ++i) x[i] = x[i - 1] + eighths(rng) / 8.0;
        const CubicSplineCore core = fitted(periodic_ends, x, periodic_values(rng, n));
        const double one = integral(core, x.front(), x.back());
        const double p = x.back() - x.front();
        EXPECT_SAME_BITS(one + one, integral(core, x.front() - 2.0 * p, x.front())) << "n=" << n;
    }
}

// ---- creation and refusals ---------------------------------------------------------

TEST(SplineEnds, CreationRefusesPeriodicAtOneEndOnly) {
    for (const SplineEnds& ends : {SplineEnds{{periodic, 0.0}, {not_a_knot, 0.0}},
                                   SplineEnds{{first, 1.0}, {periodic, 0.0}}, SplineEnds{{periodic, 0.0}, {second, 0.0}}}) {
        EXPECT_EQ(CubicSplineCore::create(ends).message(), "periodic end conditions must be set at both ends");
    }
    // Any value goes with the derivative kinds, and is kept.
    const SplineEnds odd{{first, inf}, {second, nan}};
    const Result<CubicSplineCore> core = CubicSplineCore::create(odd);
    ASSERT_TRUE(core.ok());
    EXPECT_EQ(core.value().ends().left, odd.left);
    EXPECT_TRUE(std::isnan(core.value().ends().right.value));

    // Not-a-knot's value means nothing: the default pieces, bit for bit.
    const Vec x = {0.0, 0.5, 1.75, 2.0, 3.5};
    const Vec y = {1.0, -2.0, 0.5, 4.0, -1.0};
    const CubicSplineCore plain = testing::fitted_core<CubicSplineCore>(x, y);
    const CubicSplineCore valued = fitted({{not_a_knot, 9.0}, {not_a_knot, -3.0}}, x, y);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_SAME_BITS(plain.segments()[i].b, valued.segments()[i].b);
        EXPECT_SAME_BITS(plain.segments()[i].c, valued.segments()[i].c);
        EXPECT_SAME_BITS(plain.segments()[i].d, valued.segments()[i].d);
    }
}

// The fit's checks in their order, the periodic one last; a refused fit
// leaves the last one in place, whatever the ends.
TEST(SplineEnds, RefusedFitsKeepTheLastFit) {
    struct Case {
        SplineEnds ends;
        Vec x, y;
        const char* text;
    };
    const Case cases[] = {
        {periodic_ends, {0, 1, 2}, {1, 2, 3}, "y[0] must equal y[-1] for a periodic spline"},
        {periodic_ends, {0, 1}, {nan, nan}, "y[0] must equal y[-1] for a periodic spline"},
        {periodic_ends, {0, 1, 2}, {1, 2}, "x and y must have the same length (3 vs 2)"},
        {periodic_ends, {1}, {1}, "Cubic spline interpolation requires at least 2 data points"},
        {periodic_ends, {0, 0, 1}, {1, 2, 3}, "x values must be strictly increasing"},
        {{{first, 1.0}, {second, 0.0}}, {1, 0}, {0, 1}, "x values must be strictly increasing"},
    };
    for (const Case& c : cases) {
        CubicSplineCore core = fitted(c.ends, {0.0, 1.0, 2.5, 3.0}, {1.0, -1.0, 2.0, 1.0});
        const Vec queries = {-7.0, 0.5, 2.0, 3.0, 11.0};
        const Vec before = eval_each(core, queries);
        const double area = integral(core, -2.0, 9.0);
        EXPECT_EQ(core.fit(c.x, c.y).message(), c.text);
        EXPECT_SAME_BITS_ALL(before, eval_each(core, queries));
        EXPECT_SAME_BITS(area, integral(core, -2.0, 9.0));
        EXPECT_EQ(core.size(), 4u);
    }
}

// The contract tests again for a periodic spline, whose queries wrap: a
// spline created with periodic ends.
struct PeriodicSplineCore : CubicSplineCore {
    PeriodicSplineCore() : CubicSplineCore(created(periodic_ends)) {}
};

}  // namespace

namespace testing {

template <>
struct ContractTraits<PeriodicSplineCore> {
    static PeriodicSplineCore make() { return PeriodicSplineCore(); }
    static Status fit(PeriodicSplineCore& core, int variant) {
        if (variant == 0) return core.fit({0.0, 1.0, 2.0, 4.0, 4.5}, {1.0, -1.0, 3.0, 0.5, 1.0});
        return core.fit({-1.0, 0.55, 2.1}, {2.0, 0.0, 2.0});  // equally spaced: the index
    }
    static Status fit_invalid(PeriodicSplineCore& core) { return core.fit({0.0, 1.0, 2.0}, {5.0, 6.0, 7.0}); }
    // Sorted batches take an inner knot from its left piece: no query lands
    // on an inner knot after the wrap; several lie periods away.
    static std::vector<double> queries() { return {0.6, -3.0, 3.5, 2.25, 0.0, 9.0, 1.75, 4.5, -1.3, 0.25, -20.1, 31.7}; }
    static constexpr const char* not_fitted = "Interpolator not fitted. Call fit(x, y) first.";
    static constexpr bool lengths_checked_first = false;
    static std::vector<double> calculus_queries() {
        return {0.6, -3.0, 3.5, 2.25, 0.0, 9.0, 1.0, 4.5, -1.0, 2.0, 4.0, 0.25, -20.1, 31.7, 10.0};
    }
    static constexpr std::size_t degree = 3;
};

INSTANTIATE_TYPED_TEST_SUITE_P(PeriodicSpline, CoreContract, PeriodicSplineCore);
INSTANTIATE_TYPED_TEST_SUITE_P(PeriodicSpline, CalculusContract, PeriodicSplineCore);

}  // namespace testing
}  // namespace ondrivo
