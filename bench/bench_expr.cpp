// Compiled expressions against hand-written C++ over one million in-memory
// records. Prints one "ratio R" line per expression (expression time over
// C++ time) and the heap allocations per evaluation.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/compare.hpp"
#include "core/dates.hpp"
#include "core/strings.hpp"
#include "expr/builtins.hpp"
#include "expr/compiler.hpp"

namespace {
std::size_t g_allocs = 0;  // counted by the replaced operator new
}

void* operator new(std::size_t n) {
  ++g_allocs;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using core::Value;

// One work area "MAIN" held column by column.
class Records : public expr::FieldProvider {
public:
  std::vector<std::string> nr, nazwisko;
  std::vector<core::Date> data;
  std::vector<double> status;
  std::size_t rec = 0;

  int areaOf(std::string_view a) const override { return a.size() == 4 && (a[0] == 'm' || a[0] == 'M') ? 1 : 0; }
  int selectedArea() const override { return 1; }
  int fieldPos(int area, std::string_view n) const override {
    if (area != 1) return 0;
    std::string u = core::UPPER(n);
    return u == "NR_PRAC" ? 1 : u == "DATA" ? 2 : u == "STATUS" ? 3 : u == "NAZWISKO" ? 4 : 0;
  }
  void getField(int, int pos, Value& out) const override {
    switch (pos) {
      case 1: out.setString(nr[rec]); break;
      case 2: out = Value(data[rec]); break;
      case 3: out.setNumber(status[rec], 1, 0); break;
      default: out.setString(nazwisko[rec]); break;
    }
  }
  void putField(int, int, const Value&) override {}
  std::uint64_t layoutVersion() const override { return 1; }
};

// The records as the C++ side sees them: through the table engine's
// interface, as the suite's C++ code reads fields.
__attribute__((noinline)) expr::FieldProvider& provider(Records& r) { return r; }

using Clock = std::chrono::steady_clock;

template <class F>
double best(F&& f) {
  double b = 1e300;
  for (int rep = 0; rep < 5; ++rep) {
    auto t0 = Clock::now();
    f();
    b = std::min(b, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return b;
}

}  // namespace

int main(int argc, char** argv) {
  // an argument picks one expression by number (for profiling)
  int only = argc > 1 ? std::atoi(argv[1]) : 0;
  int index = 0;
  const std::size_t n = 1000000;
  Records r;
  r.nr.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%05zu", i % 100000);
    r.nr.emplace_back(buf);
    r.nazwisko.emplace_back(i % 7 == 0 ? std::string(20, ' ') : "Kowalski            ");
    r.data.push_back(core::makeDate(2000 + static_cast<int>(i % 25), 1 + static_cast<int>(i % 12), 1 + static_cast<int>(i % 28)));
    r.status.push_back(static_cast<double>(i % 3));
  }

  vars::Store store;
  expr::Registry reg;
  expr::registerBuiltins(reg);
  expr::Context ctx(store, reg, &r);

  struct Bench {
    const char* text;
    std::size_t (*hand)(Records&, expr::FieldProvider&, std::size_t);
  };
  const Bench benches[] = {
      {"nr_prac+DTOS(data)",
       [](Records& rr, expr::FieldProvider& fp, std::size_t count) {
         std::size_t sum = 0;
         Value nr, d;
         std::string key;
         for (std::size_t i = 0; i < count; ++i) {
           rr.rec = i;
           fp.getField(1, 1, nr);
           fp.getField(1, 2, d);
           key.assign(nr.str());
           key += core::DTOS(d.date());
           sum += static_cast<unsigned char>(key[12]);
         }
         return sum;
       }},
      {"main->status >= 1 .AND. !EMPTY(nazwisko)",
       [](Records& rr, expr::FieldProvider& fp, std::size_t count) {
         std::size_t sum = 0;
         Value st, naz;
         const Value one(1);
         for (std::size_t i = 0; i < count; ++i) {
           rr.rec = i;
           fp.getField(1, 3, st);
           bool ok = core::GE(st, one);  // the runtime's ">=", as C++ code calls it
           if (ok) {
             fp.getField(1, 4, naz);
             ok = !core::EMPTY(naz);
           }
           sum += ok;
         }
         return sum;
       }},
  };

  for (const auto& b : benches) {
    if (only && ++index != only) continue;
    const char* probe = std::getenv("BENCH_TEXT");  // times another text instead
    expr::Expr e = expr::Expr::compile(probe ? probe : b.text);
    std::size_t sumExpr = 0, sumHand = 0;
    Value out;
    // Conditions are evaluated as filters evaluate them.
    bool condition = !probe && std::string(b.text).find(".AND.") != std::string::npos;
    e.eval(ctx, out);  // warm the caches
    std::size_t allocs = 0;
    double te = best([&] {
      sumExpr = 0;
      std::size_t a0 = g_allocs;
      for (std::size_t i = 0; i < n; ++i) {
        r.rec = i;
        if (condition) {
          sumExpr += e.test(ctx);
        } else {
          e.eval(ctx, out);
          sumExpr += static_cast<unsigned char>(out.str()[12]);
        }
      }
      allocs = g_allocs - a0;
    });
    double th = best([&] { sumHand = b.hand(r, provider(r), n); });
    if (probe) {
      std::printf("%s: %.1f ns\n", probe, te * 1e9 / static_cast<double>(n));
      continue;
    }
    if (sumExpr != sumHand) {
      std::printf("%s: results differ (%zu vs %zu)\n", b.text, sumExpr, sumHand);
      return 1;
    }
    std::printf("%s: expression %.1f ns, C++ %.1f ns per record, %.3f allocations per evaluation\n", b.text,
                te * 1e9 / static_cast<double>(n), th * 1e9 / static_cast<double>(n),
                static_cast<double>(allocs) / static_cast<double>(n));
    std::printf("ratio %.2f\n", te / th);
  }
  return 0;
}
