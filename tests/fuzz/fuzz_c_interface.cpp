// libFuzzer target: random sequences of C-interface calls over every
// family, with the interface's invariants checked after every call.
//
// The input is a program. Each step reads an operation byte and a family
// byte, then whatever the operation needs: creation parameters, arrays
// (lengths, orderings and values drawn from a table of awkward doubles:
// NaN, infinities, subnormals, huge and tiny magnitudes, repeats), queries.
// Operations: create (the spline with its end conditions by number, Akima's
// method and the step kind among them, numbers out of range included),
// destroy, fit, eval, eval_many, the Lagrange updates,
// the RBF weights and count, the last-error function with short buffers,
// derivatives one by one and batched, integrals, and calls with null
// arguments.
//
// Invariants, any violation of which stops the run:
//   - every status is 0 or -1; a create gives a handle or null;
//   - after a failure the last-error text is not empty, after a success
//     (and every create that gives a handle) it is empty; destroy and
//     last_error leave it alone;
//   - outputs are untouched on failure (a Chebyshev batch may have written
//     the positions before its first query outside the interval);
//   - a failed fit, update or insertion leaves every value the handle gives
//     (statuses, bits of values, texts, RBF weights and count) as they were;
//   - where the batched evaluation computes per query what eval computes
//     (see batch_equals_eval), eval_many agrees with eval bit for bit (any
//     NaN matching any NaN);
//   - a derivative of order 0 is eval's value, derivative_many agrees with
//     derivative bit for bit at every order (each query taken as eval takes
//     it), and an integral from a to a is 0 and from b to a the negative of
//     that from a to b;
//   - each input frees everything it allocates (counted by the sanitizer's
//     allocation hooks, so that no leak checker has to stop the process).
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "matlab/ondrivo.h"

extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:detect_leaks=0"; }

namespace {

[[noreturn]] void violated(const char* what, int line, const std::string& detail) {
    std::fprintf(stderr, "invariant violated (line %d): %s %s\n", line, what, detail.c_str());
    std::abort();
}
#define CHECK(cond, detail)                                    \
    do {                                                       \
        if (!(cond)) violated(#cond, __LINE__, (detail));      \
    } while (0)

// With ONDRIVO_FUZZ_TRACE set, each step prints what it calls: running the
// target on a crash file then shows the program that failed.
bool tracing = false;
void trace(const char* what, const std::vector<double>& v = {}) {
    if (!tracing) return;
    std::fprintf(stderr, "%s", what);
    for (double x : v) std::fprintf(stderr, " %a", x);
    std::fprintf(stderr, "\n");
}

// ---- live allocations ---------------------------------------------------------

// Counted on the thread that runs the inputs only: libFuzzer's own threads
// allocate at times of their own.
std::atomic<long> live_allocations{0};
thread_local bool counting = false;
void on_malloc(const volatile void* ptr, size_t) {
    if (ptr && counting) live_allocations.fetch_add(1, std::memory_order_relaxed);
}
void on_free(const volatile void* ptr) {
    if (ptr && counting) live_allocations.fetch_sub(1, std::memory_order_relaxed);
}

// ---- reading the input --------------------------------------------------------

// Lengths beyond what one array of doubles can hold, refused by the size
// checks before anything is allocated. (A real allocation that fails is not
// drawn: AddressSanitizer's operator new stops the process instead of
// throwing; the exhaustion tests cover that path in the release build.)
constexpr size_t huge_lengths[] = {std::numeric_limits<size_t>::max(), std::numeric_limits<size_t>::max() / 2,
                                   std::numeric_limits<size_t>::max() / 8, size_t{1} << 60};

const double awkward[] = {
    0.0, -0.0, std::nan(""), -std::nan(""), INFINITY, -INFINITY, DBL_MIN, DBL_TRUE_MIN,
    -DBL_TRUE_MIN, 0x1p-1060, DBL_MAX, -DBL_MAX, 1e308, 1e300, -1e300, 1e-300,
    1e-308, 1e150, -1e150, 1e-150, 1e16, 1.0 + DBL_EPSILON, 1.0 - DBL_EPSILON / 2, 0.1,
    1.0 / 3.0, 3.141592653589793, 0x1p53, 0x1p53 + 2.0, -1e-320, 1e19, 0.5, 1e-10,
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // A double: small multiples of 1/4 (repeats come naturally), the table
    // above, the previous value again or one step away, or 8 raw bytes.
    double value() {
        const uint8_t t = byte();
        double v;
        if (t < 64) {
            v = (static_cast<int>(t) - 32) / 4.0;
        } else if (t < 96) {
            v = awkward[t - 64];
        } else if (t < 112) {
            v = previous_;
        } else if (t < 128) {
            v = std::nextafter(previous_, (t & 1) ? INFINITY : -INFINITY);
        } else {
            uint8_t raw[8] = {};
            for (uint8_t& b : raw) b = byte();
            std::memcpy(&v, raw, sizeof v);
        }
        previous_ = v;
        return v;
    }

    // n values: as drawn, sorted either way, or equally (or nearly) spaced.
    std::vector<double> values(size_t n) {
        std::vector<double> v(n);
        const uint8_t mode = byte() % 6;
        if (mode == 3 || mode == 4) {
            const double start = value();
            const double step = value();
            for (size_t i = 0; i < n; ++i) v[i] = start + static_cast<double>(i) * step;
            if (mode == 4 && n > 1) v[byte() % n] = value();
            return v;
        }
        for (double& x : v) x = value();
        // Sorted by insertion, which any comparison keeps safe: NaN stays
        // where it falls, and no value moves past one.
        const auto sort = [&v](auto before) {
            for (size_t i = 1; i < v.size(); ++i) {
                for (size_t j = i; j > 0 && before(v[j], v[j - 1]); --j) std::swap(v[j], v[j - 1]);
            }
        };
        if (mode == 1) sort([](double a, double b) { return a < b; });
        if (mode == 2) sort([](double a, double b) { return a > b; });
        return v;
    }

    // A length up to `cap`; now and then one no allocation can satisfy.
    size_t length(size_t cap) {
        const uint8_t t = byte();
        if (t == 255) return huge_lengths[byte() % 4];
        return t % (cap + 1);
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    double previous_ = 0.0;
};

// ---- the last-error text ------------------------------------------------------

std::string last_error() {
    const size_t need = ondrivo_last_error(nullptr, 0);
    CHECK(need >= 1, "");
    std::string text(need, '\x7f');
    CHECK(ondrivo_last_error(text.data(), text.size()) == need, "");
    CHECK(text[need - 1] == '\0', "");
    text.pop_back();
    CHECK(text.find('\0') == std::string::npos, text);
    return text;
}

void check_status(int rc, const char* call) {
    CHECK(rc == 0 || rc == -1, call);
    const std::string text = last_error();
    if (rc == 0) CHECK(text.empty(), std::string(call) + ": " + text);
    if (rc == -1) CHECK(!text.empty(), call);
}

// ---- families -----------------------------------------------------------------

enum Id {
    linear,
    quadratic,
    cubic_spline,
    hermite,
    lagrange,
    newton,
    chebyshev,
    least_squares,
    rbf,
    pchip,
    akima,
    steffen,
    step_family,
    family_count
};

struct Family {
    const char* name;
    void (*destroy)(void*);
    int (*eval)(void*, double, double*);
    int (*eval_many)(void*, const double*, size_t, double*);
    size_t max_points;  // bounds the cost of one fit
    int (*derivative)(void*, unsigned int, double, double*);
    int (*derivative_many)(void*, unsigned int, const double*, size_t, double*);
    int (*integrate)(void*, double, double, double*);
};

const Family families[family_count] = {
    {"linear", ondrivo_linear_destroy, ondrivo_linear_eval, ondrivo_linear_eval_many, 200,
     ondrivo_linear_derivative, ondrivo_linear_derivative_many, ondrivo_linear_integrate},
    {"quadratic", ondrivo_quadratic_destroy, ondrivo_quadratic_eval, ondrivo_quadratic_eval_many, 200,
     ondrivo_quadratic_derivative, ondrivo_quadratic_derivative_many, ondrivo_quadratic_integrate},
    {"cubic_spline", ondrivo_cubic_spline_destroy, ondrivo_cubic_spline_eval, ondrivo_cubic_spline_eval_many, 200,
     ondrivo_cubic_spline_derivative, ondrivo_cubic_spline_derivative_many, ondrivo_cubic_spline_integrate},
    {"hermite", ondrivo_hermite_destroy, ondrivo_hermite_eval, ondrivo_hermite_eval_many, 64,
     ondrivo_hermite_derivative, ondrivo_hermite_derivative_many, ondrivo_hermite_integrate},
    {"lagrange", ondrivo_lagrange_destroy, ondrivo_lagrange_eval, ondrivo_lagrange_eval_many, 128,
     ondrivo_lagrange_derivative, ondrivo_lagrange_derivative_many, ondrivo_lagrange_integrate},
    {"newton", ondrivo_newton_destroy, ondrivo_newton_eval, ondrivo_newton_eval_many, 128,
     ondrivo_newton_derivative, ondrivo_newton_derivative_many, ondrivo_newton_integrate},
    {"chebyshev", ondrivo_chebyshev_destroy, ondrivo_chebyshev_eval, ondrivo_chebyshev_eval_many, 0,
     ondrivo_chebyshev_derivative, ondrivo_chebyshev_derivative_many, ondrivo_chebyshev_integrate},
    {"least_squares", ondrivo_least_squares_destroy, ondrivo_least_squares_eval, ondrivo_least_squares_eval_many, 128,
     ondrivo_least_squares_derivative, ondrivo_least_squares_derivative_many, ondrivo_least_squares_integrate},
    {"rbf", ondrivo_rbf_destroy, ondrivo_rbf_eval, ondrivo_rbf_eval_many, 48,
     ondrivo_rbf_derivative, ondrivo_rbf_derivative_many, ondrivo_rbf_integrate},
    {"pchip", ondrivo_pchip_destroy, ondrivo_pchip_eval, ondrivo_pchip_eval_many, 200,
     ondrivo_pchip_derivative, ondrivo_pchip_derivative_many, ondrivo_pchip_integrate},
    {"akima", ondrivo_akima_destroy, ondrivo_akima_eval, ondrivo_akima_eval_many, 200,
     ondrivo_akima_derivative, ondrivo_akima_derivative_many, ondrivo_akima_integrate},
    {"steffen", ondrivo_steffen_destroy, ondrivo_steffen_eval, ondrivo_steffen_eval_many, 200,
     ondrivo_steffen_derivative, ondrivo_steffen_derivative_many, ondrivo_steffen_integrate},
    {"step", ondrivo_step_destroy, ondrivo_step_eval, ondrivo_step_eval_many, 200,
     ondrivo_step_derivative, ondrivo_step_derivative_many, ondrivo_step_integrate},
};

// What the program knows of one family's handle.
struct Slot {
    void* handle = nullptr;
    bool fitted = false;
    double x_min = 0.0, x_max = 0.0;  // chebyshev
    size_t n_points = 0;              // chebyshev
    bool clenshaw = false;            // chebyshev
    unsigned kernel = 0;              // rbf
    bool periodic = false;            // cubic_spline
};

// Whether eval_many computes for each query exactly what eval computes.
// Chebyshev with Clenshaw's method maps the queries differently; the
// gaussian RBF may take its recurrence on equally spaced centres; the
// piecewise families serve a sorted batch with a cursor that takes the piece
// to the left of a knot (and on equal spacing a piece next to the one the
// index computation finds for a query by a knot); a periodic spline does
// that in every chunk of queries moved into its period, which may be sorted
// where the batch is not. The slope cubics and the steps give every query
// eval's value, sorted or not.
bool batch_equals_eval(Id id, const Slot& s, const std::vector<double>& xs) {
    if (id == chebyshev) return !s.clenshaw;
    if (id == rbf) return s.kernel != 0;
    if (id == cubic_spline && s.periodic) return false;
    if (id == linear || id == quadratic || id == cubic_spline) {
        for (size_t i = 1; i < xs.size(); ++i) {
            if (!(xs[i] >= xs[i - 1])) return true;  // unsorted: each query as by eval
        }
        return false;
    }
    return true;
}

const uint64_t canary_bits = 0x7ff4dead0badf00dULL;  // a NaN no computation produces
double canary() {
    double c;
    std::memcpy(&c, &canary_bits, sizeof c);
    return c;
}
bool is_canary(double v) { return std::memcmp(&v, &canary_bits, sizeof v) == 0; }
uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Same bits, or both NaN: a NaN's payload carries no meaning.
bool same_value(double a, double b) { return bits(a) == bits(b) || (std::isnan(a) && std::isnan(b)); }

// ---- what a handle gives --------------------------------------------------------

const double probes[] = {-3.0, -1.0, -0.5, 0.0, 0.25, 1.0, 1.5, 2.75, 10.0, 1e200};

struct Answer {
    int rc;
    uint64_t value;
    std::string text;
    bool operator==(const Answer&) const = default;
};

// Every probe's answer from eval, then eval_many over all probes, then, for
// RBF, the count and the weights.
std::vector<Answer> snapshot(Id id, const Slot& s) {
    const Family& f = families[id];
    std::vector<Answer> answers;
    for (double q : probes) {
        double out = canary();
        const int rc = f.eval(s.handle, q, &out);
        answers.push_back({rc, bits(out), last_error()});
    }
    if (id == chebyshev) {
        // Values inside the interval too, where the probes may miss it.
        for (double q : {s.x_min, s.x_max, s.x_min * 0.5 + s.x_max * 0.5}) {
            double out = canary();
            const int rc = f.eval(s.handle, q, &out);
            answers.push_back({rc, bits(out), last_error()});
        }
    }
    double many[std::size(probes)];
    std::fill(std::begin(many), std::end(many), canary());
    const int rc = f.eval_many(s.handle, probes, std::size(probes), many);
    const std::string text = last_error();
    for (double v : many) answers.push_back({rc, bits(v), text});
    if (id == rbf) {
        const size_t count = ondrivo_rbf_count(s.handle);
        answers.push_back({0, count, ""});
        std::vector<double> w(count + 1, canary());
        const int wrc = ondrivo_rbf_weights(s.handle, w.data(), count);
        const std::string wtext = last_error();
        for (double v : w) answers.push_back({wrc, bits(v), wtext});
    }
    return answers;
}

// ---- operations -------------------------------------------------------------------

void create(Reader& in, Id id, Slot& s) {
    if (s.handle) families[id].destroy(s.handle);
    s = Slot{};
    void* h = nullptr;
    switch (id) {
        case linear: h = ondrivo_linear_create(); break;
        case quadratic: h = ondrivo_quadratic_create(); break;
        case cubic_spline: {
            // Mostly the default; else end kinds from -1 to 4 (both ends of
            // the range refused) with their values.
            if (in.byte() < 128) {
                h = ondrivo_cubic_spline_create();
                break;
            }
            const int left_kind = in.byte() % 6 - 1;
            const double left_value = in.value();
            const int right_kind = in.byte() % 6 - 1;
            h = ondrivo_cubic_spline_create_bc(left_kind, left_value, right_kind, in.value());
            s.periodic = left_kind == 3 && right_kind == 3;
            break;
        }
        case hermite: h = ondrivo_hermite_create(); break;
        case lagrange: h = ondrivo_lagrange_create(); break;
        case newton: h = ondrivo_newton_create(); break;
        case chebyshev: {
            const uint8_t t = in.byte();
            s.n_points = t >= 250 ? huge_lengths[t % 4] : t % 65;
            s.x_min = in.value();
            s.x_max = in.value();
            s.clenshaw = in.byte() & 1;
            h = ondrivo_chebyshev_create(s.n_points, s.x_min, s.x_max, s.clenshaw);
            break;
        }
        case least_squares: {
            const uint8_t t = in.byte();
            h = ondrivo_least_squares_create(t >= 250 ? huge_lengths[t % 4] - 1 : t % 25);
            break;
        }
        case rbf: {
            const uint8_t t = in.byte();
            s.kernel = t == 255 ? 0xffffffffu : t % 7;
            h = ondrivo_rbf_create(s.kernel, in.value());
            break;
        }
        case pchip: h = ondrivo_pchip_create(); break;
        case akima: h = ondrivo_akima_create(in.byte() % 4 - 1); break;
        case steffen: h = ondrivo_steffen_create(); break;
        case step_family: h = ondrivo_step_create(in.byte() % 5 - 1); break;
        default: break;
    }
    const std::string text = last_error();
    if (h) CHECK(text.empty(), std::string(families[id].name) + " create: " + text);
    if (!h) CHECK(!text.empty(), std::string(families[id].name) + " create gave null without a text");
    s.handle = h;
}

// The fit of a family with arrays drawn from the input. Lengths usually
// agree; the pointers are now and then null.
int fit(Reader& in, Id id, Slot& s) {
    const uint8_t shape = in.byte();
    const size_t cap = id == chebyshev ? s.n_points + 1 : families[id].max_points;
    const size_t n = in.length(std::min<size_t>(cap, 255));
    const bool huge = n > 100000;
    const size_t m = (shape & 7) == 0 ? in.length(std::min<size_t>(cap, 255)) : n;
    std::vector<double> x = huge ? std::vector<double>(1) : in.values(n);
    std::vector<double> y = m > 100000 ? std::vector<double>(1) : in.values(m);
    std::vector<double> dy = huge ? std::vector<double>(1) : in.values(n);
    trace("fit x", huge ? std::vector<double>{} : x);
    trace("    y", m > 100000 ? std::vector<double>{} : y);
    const double* xp = (shape & 0x30) == 0x30 ? nullptr : x.data();
    const double* yp = (shape & 0xc0) == 0xc0 ? nullptr : y.data();
    const double* dyp = (shape & 0x18) == 0x18 ? nullptr : dy.data();
    switch (id) {
        case linear: return ondrivo_linear_fit(s.handle, xp, n, yp, m);
        case quadratic: return ondrivo_quadratic_fit(s.handle, xp, n, yp, m);
        case cubic_spline: return ondrivo_cubic_spline_fit(s.handle, xp, n, yp, m);
        case hermite: {
            const size_t k = (shape & 0x07) == 1 ? n + 1 : n;
            if (k != n && !huge) dy.push_back(1.0), dyp = dyp ? dy.data() : nullptr;
            return ondrivo_hermite_fit(s.handle, xp, n, yp, m, dyp, k);
        }
        case lagrange: return ondrivo_lagrange_fit(s.handle, xp, n, yp, m);
        case newton: return ondrivo_newton_fit(s.handle, xp, n, yp, m);
        case chebyshev: {
            // Mostly the right number of ordinates, and never fewer bytes
            // than the length passed.
            if (s.n_points <= 255 && (shape & 3) != 0 && y.size() < s.n_points) {
                y = in.values(s.n_points);
                return ondrivo_chebyshev_fit(s.handle, yp ? y.data() : nullptr, s.n_points);
            }
            return ondrivo_chebyshev_fit(s.handle, yp, m);
        }
        case least_squares: return ondrivo_least_squares_fit(s.handle, xp, n, yp, m);
        case rbf: return ondrivo_rbf_fit(s.handle, xp, n, yp, m);
        case pchip: return ondrivo_pchip_fit(s.handle, xp, n, yp, m);
        case akima: return ondrivo_akima_fit(s.handle, xp, n, yp, m);
        case steffen: return ondrivo_steffen_fit(s.handle, xp, n, yp, m);
        case step_family: return ondrivo_step_fit(s.handle, xp, n, yp, m);
        default: return 0;
    }
}

// A change of the handle: on failure every value it gives stays as it was.
template <class Change>
void change(Id id, Slot& s, const char* what, Change&& body) {
    const std::vector<Answer> before = snapshot(id, s);
    const int rc = body();
    check_status(rc, what);
    if (rc == 0) {
        s.fitted = true;
        return;
    }
    CHECK(snapshot(id, s) == before, std::string(families[id].name) + " " + what + " failed and changed the handle");
}

void eval(Reader& in, Id id, const Slot& s) {
    const double q = in.value();
    double out = canary();
    const bool null_out = in.byte() == 0;
    const int rc = families[id].eval(s.handle, q, null_out ? nullptr : &out);
    check_status(rc, "eval");
    if (rc == -1) CHECK(is_canary(out), std::string(families[id].name) + " eval failed and wrote its output");
}

void eval_many(Reader& in, Id id, const Slot& s) {
    const size_t n = in.length(64);
    if (n > 64) return;  // a batch is always backed by the caller's memory
    const std::vector<double> xs = in.values(n);
    std::vector<double> out(n, canary());
    const uint8_t nulls = in.byte();
    const double* xp = nulls == 1 ? nullptr : xs.data();
    double* op = nulls == 2 ? nullptr : out.data();
    const int rc = families[id].eval_many(s.handle, xp, n, op);
    trace("eval_many", xs);
    trace("    gives", out);
    check_status(rc, "eval_many");
    const std::string name = families[id].name;
    if (rc == -1) {
        // Chebyshev alone may have written the positions before its first
        // query outside the interval.
        size_t first_untouched = 0;
        if (id == chebyshev && s.fitted && s.handle && xp && op) {
            while (first_untouched < n && !(xs[first_untouched] < s.x_min || xs[first_untouched] > s.x_max)) {
                ++first_untouched;
            }
        }
        for (size_t i = first_untouched; i < n; ++i) {
            CHECK(is_canary(out[i]), name + " eval_many failed and wrote position " + std::to_string(i));
        }
        return;
    }
    if (!s.handle || !batch_equals_eval(id, s, xs)) return;
    for (size_t i = 0; i < n; ++i) {
        double single = canary();
        const int src = families[id].eval(s.handle, xs[i], &single);
        check_status(src, "eval");
        CHECK(src == 0 && same_value(single, out[i]),
              name + " eval_many differs from eval at " + std::to_string(xs[i]) + ": " + std::to_string(out[i]) +
                  " vs " + std::to_string(single));
    }
}

// An order up to 8 mostly, now and then one far beyond any degree.
unsigned int order(Reader& in) {
    const uint8_t t = in.byte();
    return t >= 250 ? 0xffffffffu - (t - 250u) * 0x10000000u : t % 9u;
}

void derivative(Reader& in, Id id, const Slot& s) {
    const unsigned int k = order(in);
    const double q = in.value();
    double out = canary();
    const bool null_out = in.byte() == 0;
    const int rc = families[id].derivative(s.handle, k, q, null_out ? nullptr : &out);
    check_status(rc, "derivative");
    const std::string name = families[id].name;
    if (rc == -1) {
        CHECK(is_canary(out), name + " derivative failed and wrote its output");
        return;
    }
    if (k == 0) {
        double value = canary();
        const int erc = families[id].eval(s.handle, q, &value);
        check_status(erc, "eval");
        CHECK(erc == 0 && same_value(value, out), name + " derivative of order 0 differs from eval");
    }
}

void derivative_many(Reader& in, Id id, const Slot& s) {
    const unsigned int k = order(in);
    const size_t n = in.length(64);
    if (n > 64) return;  // a batch is always backed by the caller's memory
    const std::vector<double> xs = in.values(n);
    std::vector<double> out(n, canary());
    const uint8_t nulls = in.byte();
    const double* xp = nulls == 1 ? nullptr : xs.data();
    double* op = nulls == 2 ? nullptr : out.data();
    const int rc = families[id].derivative_many(s.handle, k, xp, n, op);
    trace("derivative_many", xs);
    trace("          gives", out);
    check_status(rc, "derivative_many");
    const std::string name = families[id].name;
    if (rc == -1) {
        // As eval_many: Chebyshev alone may have written the positions before
        // its first query outside the interval.
        size_t first_untouched = 0;
        if (id == chebyshev && s.fitted && s.handle && xp && op) {
            while (first_untouched < n && !(xs[first_untouched] < s.x_min || xs[first_untouched] > s.x_max)) {
                ++first_untouched;
            }
        }
        for (size_t i = first_untouched; i < n; ++i) {
            CHECK(is_canary(out[i]), name + " derivative_many failed and wrote position " + std::to_string(i));
        }
        return;
    }
    if (!s.handle) return;
    for (size_t i = 0; i < n; ++i) {
        double single = canary();
        const int src = families[id].derivative(s.handle, k, xs[i], &single);
        check_status(src, "derivative");
        CHECK(src == 0 && same_value(single, out[i]),
              name + " derivative_many differs from derivative at " + std::to_string(xs[i]) + ": " +
                  std::to_string(out[i]) + " vs " + std::to_string(single));
    }
}

void integrate(Reader& in, Id id, const Slot& s) {
    const double a = in.value();
    const double b = in.value();
    double out = canary();
    const bool null_out = in.byte() == 0;
    const int rc = families[id].integrate(s.handle, a, b, null_out ? nullptr : &out);
    check_status(rc, "integrate");
    const std::string name = families[id].name;
    if (rc == -1) {
        CHECK(is_canary(out), name + " integrate failed and wrote its output");
        return;
    }
    double reversed = canary(), empty = canary();
    const int rrc = families[id].integrate(s.handle, b, a, &reversed);
    check_status(rrc, "integrate");
    char bounds[128];
    std::snprintf(bounds, sizeof bounds, " (%a to %a: %a, back: %a)", a, b, out, reversed);
    // From a to a both are 0 (a +0, which negated would be -0).
    CHECK(rrc == 0 && (a == b ? reversed == 0.0 && out == 0.0 : same_value(reversed, -out)),
          name + " integral from b to a is not the negative" + bounds);
    if (std::isnan(a)) return;
    const int erc = families[id].integrate(s.handle, a, a, &empty);
    check_status(erc, "integrate");
    CHECK(erc == 0 && empty == 0.0, name + " integral from a to a is not 0");
}

void rbf_weights(Reader& in, const Slot& s) {
    const size_t count = ondrivo_rbf_count(s.handle);
    CHECK(count == 0 || s.handle, "");
    const uint8_t t = in.byte();
    const size_t len = t % 4 == 0 ? count : (t % 4 == 1 ? count + 1 : (count > 0 ? count - 1 : 0));
    std::vector<double> out(len + 1, canary());
    const int rc = ondrivo_rbf_weights(s.handle, t == 255 ? nullptr : out.data(), len);
    check_status(rc, "rbf_weights");
    if (rc == -1) {
        for (double v : out) CHECK(is_canary(v), "rbf_weights failed and wrote its output");
    } else {
        CHECK(len == count, "rbf_weights accepted a buffer of another length");
        CHECK(is_canary(out[len]), "rbf_weights wrote past its output");
    }
}

// The last-error function with every short buffer: the text cut at a byte
// boundary, always terminated, nothing written past the buffer.
void read_last_error(Reader& in) {
    const std::string whole = last_error();
    const size_t cap = in.byte() % (whole.size() + 3);
    std::vector<char> buffer(cap + 1, '\x7f');
    const size_t need = ondrivo_last_error(cap == 0 && (in.byte() & 1) ? nullptr : buffer.data(), cap);
    CHECK(need == whole.size() + 1, "");
    if (cap > 0) {
        const size_t k = std::min(whole.size(), cap - 1);
        CHECK(std::memcmp(buffer.data(), whole.data(), k) == 0 && buffer[k] == '\0', "");
    }
    CHECK(buffer[cap] == '\x7f', "last_error wrote past its buffer");
    CHECK(last_error() == whole, "last_error changed the text");
}

void step(Reader& in, Slot (&slots)[family_count]) {
    const uint8_t op = in.byte();
    const Id id = static_cast<Id>(in.byte() % family_count);
    Slot& s = slots[id];
    if (tracing) {
        std::fprintf(stderr, "step %d on %s (%ld live)\n", op % 13, families[id].name, live_allocations.load());
    }
    switch (op % 13) {
        case 0: create(in, id, s); break;
        case 1: {
            const std::string text = last_error();
            families[id].destroy(s.handle);
            s = Slot{};
            CHECK(last_error() == text, "destroy changed the last-error text");
            break;
        }
        case 2: change(id, s, "fit", [&] { return fit(in, id, s); }); break;
        case 3: eval(in, id, s); break;
        case 4: eval_many(in, id, s); break;
        case 5: {
            Slot& l = slots[lagrange];
            const size_t n = in.length(l.fitted ? 130 : 8);
            const std::vector<double> y = n > 100000 ? std::vector<double>(1) : in.values(n);
            const bool null_y = in.byte() == 0;
            change(lagrange, l, "update_y",
                   [&] { return ondrivo_lagrange_update_y(l.handle, null_y ? nullptr : y.data(), n); });
            break;
        }
        case 6: {
            Slot& l = slots[lagrange];
            const double x_new = in.value();
            const double y_new = in.value();
            change(lagrange, l, "add_point", [&] { return ondrivo_lagrange_add_point(l.handle, x_new, y_new); });
            break;
        }
        case 7: rbf_weights(in, slots[rbf]); break;
        case 8: {
            const std::string text = last_error();
            const size_t count = ondrivo_rbf_count(slots[rbf].handle);
            CHECK(last_error() == text, "rbf_count changed the last-error text");
            CHECK(slots[rbf].handle || count == 0, "");
            if (!slots[rbf].fitted) CHECK(count == 0, "an unfitted rbf handle counts centres");
            break;
        }
        case 9: read_last_error(in); break;
        case 10: derivative(in, id, s); break;
        case 11: derivative_many(in, id, s); break;
        case 12: integrate(in, id, s); break;
    }
}

// Leaves a composed message as the thread's text, so that the store holds
// one allocation of its own at the start and at the end of every input.
void settle_last_error() {
    const double x[] = {1.0, 1.0};
    (void)ondrivo_linear_fit(nullptr, x, 2, x, 2);
    void* h = ondrivo_linear_create();
    (void)ondrivo_linear_fit(h, x, 2, x, 2);  // "x values must be distinct"
    ondrivo_linear_destroy(h);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    tracing = std::getenv("ONDRIVO_FUZZ_TRACE") != nullptr;
    settle_last_error();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    counting = true;
    settle_last_error();
    const long live_before = live_allocations.load();
    {
        Reader in(data, size);
        Slot slots[family_count];
        for (int steps = 0; steps < 64 && !in.empty(); ++steps) step(in, slots);
        for (int id = 0; id < family_count; ++id) families[id].destroy(slots[id].handle);
    }
    settle_last_error();
    CHECK(live_allocations.load() == live_before, "an input leaked " + std::to_string(live_allocations.load() - live_before) + " allocations");
    return 0;
}
