#include "jobs.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "run_instance.hpp"
#include "solver/random.hpp"

namespace korva::bench {

namespace {

using solver::Xoshiro256pp;

// One board material as a workshop stocks it: the usual plate, and a longer kind of limited
// stock where one exists.
struct Material {
    std::string_view id;
    Mm width;
    Mm height;
    Mm kerf;
    Mm edge_trim;
    bool has_grain;
    double cost;
    Mm min_usable_offcut;
    Mm long_width;  // 0: no longer kind
};

constexpr std::array<Material, 3> kWallMaterials{{
    {"GKB12", 2600, 1200, 3, 0, false, 9.5, 200, 3000},
    {"OSB15", 2500, 1250, 4, 5, false, 24.0, 250, 2800},
    {"PLY12", 2440, 1220, 4, 10, true, 48.0, 300, 0},
}};
constexpr std::array<Material, 3> kFloorMaterials{{
    {"CHIP22", 2050, 925, 4, 0, false, 14.0, 250, 0},
    {"OSB22", 2500, 1250, 4, 5, false, 32.0, 300, 2800},
    {"PLY18", 2440, 1220, 4, 10, true, 61.0, 300, 3050},
}};

// The four strategy profiles of the interface, so the runs score plans as users run them.
constexpr std::array<ScoreWeights, 4> kProfiles{{
    {1000, 500, 0.5, 1, 0.002, 0.5, 5},
    {1000, 220, 2, 4, 0.002, 8, 25},
    {1000, 160, 6, 14, 0.0015, 4, 15},
    {1000, 100, 18, 55, 0.001, 5, 18},
}};

constexpr std::array<StockUsageOrder, 3> kUsageOrders{
    StockUsageOrder::FULL_THEN_OFFCUTS_THEN_CUT, StockUsageOrder::OFFCUTS_FIRST,
    StockUsageOrder::PLATES_FIRST_TAIL_OFFCUTS};

// A value from lo to hi (both included) in steps of `step`.
Mm pick(Xoshiro256pp& rng, Mm lo, Mm hi, Mm step = 1) {
    if (hi <= lo) return lo;
    return lo + step * static_cast<Mm>(*rng.index_below((hi - lo) / step + 1));
}

template <class T, std::size_t N>
const T& pick_one(Xoshiro256pp& rng, const std::array<T, N>& table) {
    return table[*rng.index_below(N)];
}

// Openings are framed so that no course between two of their sides (or a side and the border)
// is thinner than this.
constexpr Mm kLineGap = 300;

bool overlaps(const VoidRect& a, const VoidRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}

StockSheet main_sheet(const Material& m) {
    StockSheet s;
    s.id = std::string(m.id);
    s.width = m.width;
    s.height = m.height;
    s.kerf = m.kerf;
    s.edge_trim = m.edge_trim;
    s.has_grain = m.has_grain;
    s.cost = m.cost;
    s.min_usable_offcut = m.min_usable_offcut;
    return s;
}

// Settings shared by both families: mode alternating with the job number, the rest drawn.
void fill_config(Xoshiro256pp& rng, const Material& m, unsigned index, OptimizationConfig& c) {
    c.cutting_mode = index % 2 == 0 ? CuttingMode::GUILLOTINE : CuttingMode::FREE_CUT;
    c.seed = index + 1;
    c.weights = pick_one(rng, kProfiles);
    c.stock_usage_order = pick_one(rng, kUsageOrders);
    if (c.cutting_mode == CuttingMode::FREE_CUT && rng.coin()) c.allow_notched_panels = true;
    if (m.long_width != 0 && rng.event(0.4)) {
        StockSheet longer = main_sheet(m);
        longer.id = fmt::format("{}-L", m.id);
        longer.width = m.long_width;
        longer.cost = m.cost * m.long_width / m.width * 1.1;
        longer.max_quantity = pick(rng, 2, 6);
        c.extra_sheets.push_back(std::move(longer));
    }
    // The offcut rack: a few pieces left by earlier jobs, most of them too small for a
    // whole panel.
    const Mm offcut_kinds = pick(rng, 0, 3);
    for (Mm k = 0; k < offcut_kinds; ++k) {
        OffcutSheet o;
        o.id = fmt::format("OFF-{}", k + 1);
        o.width = pick(rng, 300, m.width - 100, 10);
        o.height = pick(rng, 200, m.height, 10);
        o.quantity = pick(rng, 1, 3);
        o.has_grain = m.has_grain;
        c.available_offcuts.push_back(std::move(o));
    }
}

// A job of the family with its material drawn, named by its number, its settings drawn.
template <std::size_t N>
Job start_job(Xoshiro256pp& rng, const std::array<Material, N>& materials, std::string_view family,
              unsigned index) {
    const Material& m = pick_one(rng, materials);
    Job job;
    job.name = fmt::format("{}-{:02}", family, index + 1);
    job.family = std::string(family);
    job.sheet = main_sheet(m);
    fill_config(rng, m, index, job.config);
    return job;
}

// Openings from left to right, at least 300 mm from the wall's ends and from each other. As
// framed walls are built, doors and windows share one head height and windows of like sills
// share one sill, so the courses between them are never slivers.
std::vector<VoidRect> wall_openings(Xoshiro256pp& rng, Mm width, Mm height, Mm head) {
    std::vector<VoidRect> voids;
    const Mm wanted = pick(rng, 0, 3);
    Mm x = pick(rng, 300, 900, 10);
    bool door = false;
    for (Mm n = 0; n < wanted; ++n) {
        VoidRect v;
        if (!door && rng.event(0.35)) {
            door = true;
            v.id = "door";
            v.width = pick(rng, 800, 1010, 10);
            v.y = 0;
        } else {
            v.id = fmt::format("window-{}", voids.size() + 1);
            v.width = pick(rng, 600, 1500, 10);
            v.y = pick(rng, 800, std::min<Mm>(1200, head - 600), 10);
            for (const VoidRect& o : voids) {
                if (o.y != 0 && (o.y > v.y ? o.y - v.y : v.y - o.y) < kLineGap) v.y = o.y;
            }
        }
        v.height = head - v.y;
        if (x + v.width + 300 > width || head + kLineGap > height) break;
        v.x = x;
        voids.push_back(v);
        x += v.width + pick(rng, 300, 1200, 10);
    }
    return voids;
}

Job wall_job(std::uint64_t seed, unsigned index) {
    Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
    Job job = start_job(rng, kWallMaterials, kFamilyWalls, index);
    // Most wall boards are laid plumb from the floor; some jobs line the courses up.
    if (rng.event(0.2)) {
        job.config.course_alignment =
            rng.coin() ? CourseAlignmentMode::FROM_BOTTOM : CourseAlignmentMode::FROM_TOP;
    }
    const Mm walls = pick(rng, 1, 4);
    const Mm studs = rng.coin() ? 400 : 600;
    const Mm height = pick(rng, 2400, 3000, 10);
    const Mm head = pick(rng, 2030, std::min<Mm>(2250, height - kLineGap), 10);
    for (Mm w = 0; w < walls; ++w) {
        TargetArea a;
        a.id = fmt::format("W{}", w + 1);
        a.name = fmt::format("Wall {}", w + 1);
        a.quantity = rng.event(0.2) ? 2 : 1;
        a.width = pick(rng, 1800, 6000, 10);
        a.height = height;
        a.min_piece_width = 100;
        a.allow_l_shapes = job.config.cutting_mode == CuttingMode::FREE_CUT && rng.event(0.25);
        a.joist_spacing = studs;
        a.joist_axis = CutAxis::VERTICAL;
        a.voids = wall_openings(rng, a.width, a.height, head);
        job.areas.push_back(std::move(a));
    }
    return job;
}

// Whether every side of `v` lies on a line of the area (its sides, the sides of its voids) or
// at least kLineGap from all of them, and `v` overlaps no void.
bool keeps_lines_apart(const TargetArea& a, const VoidRect& v) {
    std::vector<Mm> xs{0, a.width};
    std::vector<Mm> ys{0, a.height};
    for (const VoidRect& o : a.voids) {
        if (overlaps(o, v)) return false;
        xs.insert(xs.end(), {o.x, o.x + o.width});
        ys.insert(ys.end(), {o.y, o.y + o.height});
    }
    auto apart = [](const std::vector<Mm>& lines, Mm side) {
        return std::all_of(lines.begin(), lines.end(), [&](Mm line) {
            return line == side || (line > side ? line - side : side - line) >= kLineGap;
        });
    };
    return apart(xs, v.x) && apart(xs, v.x + v.width) && apart(ys, v.y) &&
           apart(ys, v.y + v.height);
}

// A side within kLineGap of the area's border is moved onto it: a duct or a stair well that
// close to a wall is built against it.
Mm snap_to_border(Mm pos, Mm size, Mm extent) {
    if (pos < kLineGap) return 0;
    if (extent - pos - size < kLineGap) return extent - size;
    return pos;
}

// A stair well (at most one per floor) or a duct, placed where its sides keep clear of the
// other lines; dropped after a few tries.
void add_floor_opening(Xoshiro256pp& rng, TargetArea& a) {
    VoidRect v;
    const bool has_stair = std::any_of(a.voids.begin(), a.voids.end(),
                                       [](const VoidRect& o) { return o.id == "stair"; });
    if (!has_stair && rng.coin()) {
        v.id = "stair";
        const Mm across = pick(rng, 900, 1100, 10);
        const Mm along = pick(rng, 2200, 2800, 10);
        const bool along_width = a.width >= a.height;
        v.width = along_width ? along : across;
        v.height = along_width ? across : along;
    } else {
        v.id = fmt::format("duct-{}", a.voids.size() + 1);
        v.width = pick(rng, 200, 400, 10);
        v.height = pick(rng, 200, 400, 10);
    }
    if (v.width + kLineGap > a.width || v.height + kLineGap > a.height) return;
    for (int attempt = 0; attempt < 16; ++attempt) {
        v.x = snap_to_border(pick(rng, 0, a.width - v.width, 10), v.width, a.width);
        v.y = snap_to_border(pick(rng, 0, a.height - v.height, 10), v.height, a.height);
        if (keeps_lines_apart(a, v)) {
            a.voids.push_back(v);
            return;
        }
    }
}

Job floor_job(std::uint64_t seed, unsigned index) {
    Xoshiro256pp rng = Xoshiro256pp::from_seed(seed);
    Job job = start_job(rng, kFloorMaterials, kFamilyFloors, index);
    const Mm rooms = pick(rng, 1, 3);
    for (Mm r = 0; r < rooms; ++r) {
        TargetArea a;
        a.id = fmt::format("F{}", r + 1);
        a.name = fmt::format("Floor {}", r + 1);
        a.quantity = 1;
        a.width = pick(rng, 2500, 6000, 50);
        a.height = pick(rng, 2500, 5000, 50);
        a.min_piece_width = 150;
        a.joist_spacing = pick_one(rng, std::array<Mm, 3>{400, 600, 625});
        a.joist_axis = rng.coin() ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
        const Mm openings = pick(rng, 0, 2);
        for (Mm o = 0; o < openings; ++o) add_floor_opening(rng, a);
        job.areas.push_back(std::move(a));
    }
    return job;
}

// Job i of a family draws from a generator of its own, so a shorter list is a prefix of a
// longer one.
std::uint64_t job_seed(std::uint64_t seed, std::string_view family, unsigned index) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char ch : family) h = (h ^ static_cast<unsigned char>(ch)) * 0x100000001b3ULL;
    return seed ^ h ^ (static_cast<std::uint64_t>(index) * 0x9E3779B97F4A7C15ULL);
}

}  // namespace

std::vector<Job> generate_jobs(std::string_view family, std::uint64_t seed, unsigned count) {
    std::vector<Job> jobs;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t s = job_seed(seed, family, i);
        if (family == kFamilyWalls) {
            jobs.push_back(wall_job(s, i));
        } else if (family == kFamilyFloors) {
            jobs.push_back(floor_job(s, i));
        }
    }
    return jobs;
}

std::string two_bp_family(unsigned problem_class, bool locked) {
    return fmt::format("2bp-{:02}{}", problem_class, locked ? "-locked" : "");
}

namespace {

// An item packed whole: no piece may be narrower than its shorter side, and supports spaced by
// its longer side leave no joint across that side. A joint along the longer side would need
// two pieces of at least half the sheet's shorter side (the engine's cap on the minimum), which
// only an item as large as a square bin allows; the re-check refuses a plan that cuts one.
void keep_whole(TargetArea& a) {
    a.min_piece_width = std::min(a.width, a.height);
    a.joist_spacing = std::max(a.width, a.height);
    a.joist_axis = a.width >= a.height ? CutAxis::VERTICAL : CutAxis::HORIZONTAL;
}

}  // namespace

Job two_bp_job(const Instance& instance, CuttingMode cutting_mode, TwoBpItems items) {
    const bool locked = items == TwoBpItems::WholeLocked;
    Job job;
    job.name = fmt::format("{}#{}{}", class_file_name(instance.problem_class), instance.absolute_number,
                           locked ? "-locked" : "");
    job.family = two_bp_family(instance.problem_class, locked);
    job.sheet.id = "BIN";
    job.sheet.width = instance.bin_width * kScaleToMm;
    job.sheet.height = instance.bin_height * kScaleToMm;
    // A grain along the bin's width keeps every item as the instance gives it.
    job.sheet.has_grain = locked;
    job.sheet.grain_direction = locked ? GrainDirection::HORIZONTAL : GrainDirection::NONE;
    job.config.cutting_mode = cutting_mode;
    job.config.seed = instance.absolute_number;
    job.config.weights = kProfiles[0];
    job.areas_whole = items != TwoBpItems::Areas;
    job.areas_upright = locked;
    for (std::size_t i = 0; i < instance.items.size(); ++i) {
        TargetArea a;
        a.id = fmt::format("I{}", i + 1);
        a.name = a.id;
        a.quantity = 1;
        a.width = instance.items[i].width * kScaleToMm;
        a.height = instance.items[i].height * kScaleToMm;
        if (job.areas_whole) keep_whole(a);
        job.areas.push_back(std::move(a));
    }
    return job;
}

}  // namespace korva::bench
