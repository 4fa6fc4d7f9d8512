// The optimised route: each touching point is moved in turn to where the path through its
// neighbours is shortest, until no point moves; the search runs on the unit sphere and the
// points found are placed on the earth model's circles, whose geodesics give the lengths.
#include "desk/RouteGeometry.h"

#include <GeographicLib/Constants.hpp>
#include <GeographicLib/Geodesic.hpp>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180.0;
constexpr double kR = TRouteGeometry::kSphereRadius_m;

TUnitVector Add(const TUnitVector& a, const TUnitVector& b, double sa = 1.0, double sb = 1.0) {
  return {sa * a.x + sb * b.x, sa * a.y + sb * b.y, sa * a.z + sb * b.z};
}
double Dot(const TUnitVector& a, const TUnitVector& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
TUnitVector Cross(const TUnitVector& a, const TUnitVector& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TUnitVector Normalised(const TUnitVector& a) {
  const double n = std::sqrt(Dot(a, a));
  return n > 0 ? TUnitVector{a.x / n, a.y / n, a.z / n} : TUnitVector{0, 0, 1};
}

}  // namespace

double TRouteGeometry::Arc_m(const TUnitVector& a, const TUnitVector& b) {
  // From the chord: a square root and a short series below some 600 km, where the arc's
  // series is exact to a centimetre, and the arc sine beyond.
  const TUnitVector d = Add(a, b, 1.0, -1.0);
  const double c = std::sqrt(Dot(d, d));
  if (c < 0.1) {
    const double c2 = c * c;
    return kR * c * (1.0 + c2 / 24.0 + 3.0 * c2 * c2 / 640.0);
  }
  return kR * 2.0 * std::asin(std::min(1.0, c / 2.0));
}

TUnitVector UnitVectorOf(double latitude, double longitude) {
  const double lat = latitude * kDeg, lon = longitude * kDeg;
  const double cl = std::cos(lat);
  return {cl * std::cos(lon), cl * std::sin(lon), std::sin(lat)};
}

// One turnpoint as the path sees it: a circle to touch, or goal's line to cross.
struct TLink {
  TUnitVector centre, north, east;
  TGeoPoint at;
  double radius_m = 0.0;
  double rho = 0.0;  // the radius as an angle of the sphere
  bool line = false;
  TUnitVector along;  // a line: its direction at the centre
  double lineAzimuth_deg = 0.0;

  // The point of parameter t: an azimuth (radians) on a circle, metres from the centre on a
  // line.
  TUnitVector Point(double t) const {
    if (line) return Add(centre, along, std::cos(t / kR), std::sin(t / kR));
    const TUnitVector tangent = Add(north, east, std::cos(t), std::sin(t));
    return Add(centre, tangent, std::cos(rho), std::sin(rho));
  }
};

struct TRouteGeometry::TImpl {
  GeographicLib::Geodesic geodesic;
  std::vector<TLink> links;
  double travelAzimuth_deg = 0.0;  // along the last leg at goal, for a line goal
  // The optimised route on the sphere: each link's point, and the length from it to goal.
  std::vector<TUnitVector> points;
  std::vector<double> toGoal_m;  // on the sphere
  std::vector<double> centreToNext_m;

  explicit TImpl(TEarthModel earth)
      : geodesic(earth == emFAI_SPHERE
                     ? GeographicLib::Geodesic(kR, 0.0)
                     : GeographicLib::Geodesic(GeographicLib::Constants::WGS84_a(),
                                               GeographicLib::Constants::WGS84_f())) {}

  // The parameter of link `i` that makes the way from `a` (when given) through it to `b`
  // (when given) shortest, and that length.
  double Best(size_t i, const TUnitVector* a, const TUnitVector* b, double start, double& t) const {
    const TLink& link = links[i];
    auto cost = [&](double u) {
      const TUnitVector x = link.Point(u);
      return (a ? Arc_m(*a, x) : 0.0) + (b ? Arc_m(x, *b) : 0.0);
    };
    double lo, hi;
    if (link.line) {
      lo = -link.radius_m;
      hi = link.radius_m;
    } else {
      // A look round the circle, then the best bracket narrowed.
      constexpr int kSteps = 36;
      double bestU = start, bestCost = cost(start);
      for (int s = 0; s < kSteps; ++s) {
        const double u = 2 * kPi * s / kSteps;
        const double c = cost(u);
        if (c < bestCost) {
          bestCost = c;
          bestU = u;
        }
      }
      lo = bestU - 2 * kPi / kSteps;
      hi = bestU + 2 * kPi / kSteps;
    }
    constexpr double kGolden = 0.6180339887498949;
    double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
    double f1 = cost(x1), f2 = cost(x2);
    for (int n = 0; n < 48; ++n) {
      if (f1 < f2) {
        hi = x2;
        x2 = x1;
        f2 = f1;
        x1 = hi - kGolden * (hi - lo);
        f1 = cost(x1);
      } else {
        lo = x1;
        x1 = x2;
        f1 = f2;
        x2 = lo + kGolden * (hi - lo);
        f2 = cost(x2);
      }
    }
    t = (lo + hi) / 2;
    return cost(t);
  }

  // The shortest path from `from` (when given) through links first..last: the parameters.
  std::vector<double> Optimise(const TUnitVector* from, size_t first) const {
    const size_t n = links.size() - first;
    std::vector<double> t(n, 0.0);
    std::vector<TUnitVector> x(n);
    for (size_t i = 0; i < n; ++i) x[i] = links[first + i].centre;
    double previous = -1.0;
    for (int sweep = 0; sweep < 40; ++sweep) {
      double length = 0.0;
      for (size_t i = 0; i < n; ++i) {
        const TUnitVector* a = i > 0 ? &x[i - 1] : from;
        const TUnitVector* b = i + 1 < n ? &x[i + 1] : nullptr;
        if (!a && !b) continue;
        Best(first + i, a, b, t[i], t[i]);
        x[i] = links[first + i].Point(t[i]);
      }
      for (size_t i = 0; i + 1 < n; ++i) length += Arc_m(x[i], x[i + 1]);
      if (from) length += Arc_m(*from, x[0]);
      if (previous >= 0 && std::abs(previous - length) < 1e-4) break;
      previous = length;
    }
    return t;
  }

  TGeoPoint Place(size_t i, double t) const {
    const TLink& link = links[i];
    double lat = 0, lon = 0;
    if (link.line) {
      geodesic.Direct(link.at.latitude, link.at.longitude, link.lineAzimuth_deg, t, lat, lon);
    } else {
      geodesic.Direct(link.at.latitude, link.at.longitude, t / kDeg, link.radius_m, lat, lon);
    }
    return {lat, lon};
  }

  double Distance(const TGeoPoint& a, const TGeoPoint& b) const {
    double s = 0;
    geodesic.Inverse(a.latitude, a.longitude, b.latitude, b.longitude, s);
    return s;
  }
};

TRouteGeometry::TRouteGeometry(TRoute route)
    : route_(std::move(route)), impl_(std::make_unique<TImpl>(route_.earth)) {
  const size_t n = route_.turnpoints.size();
  impl_->links.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const TRouteTurnpoint& tp = route_.turnpoints[i];
    TLink& link = impl_->links[i];
    link.at = {tp.latitude, tp.longitude};
    link.centre = UnitVectorOf(tp.latitude, tp.longitude);
    link.east = Normalised(Cross(TUnitVector{0, 0, 1}, link.centre));
    if (std::abs(link.centre.z) > 1 - 1e-12) link.east = {0, 1, 0};
    link.north = Cross(link.centre, link.east);
    link.radius_m = tp.radius_m;
    link.rho = tp.radius_m / kR;
  }
  if (route_.goal == gkLINE && n >= 2) {
    TLink& goal = impl_->links[n - 1];
    const TLink& previous = impl_->links[n - 2];
    // The direction of travel at goal, from the previous turnpoint's centre.
    TUnitVector travel = Add(previous.centre, goal.centre, -1.0, Dot(previous.centre, goal.centre));
    if (Dot(travel, travel) < 1e-24) travel = goal.north;
    travel = Normalised(travel);
    goal.line = true;
    goal.along = Cross(goal.centre, travel);
    const double back = Azimuth_deg(goal.at, previous.at);
    impl_->travelAzimuth_deg = Dot(previous.centre, goal.centre) > 1 - 1e-18 ? 0.0 : back + 180.0;
    // `along` is the travel direction turned a quarter to the left: 90 degrees less.
    goal.lineAzimuth_deg = impl_->travelAzimuth_deg - 90.0;
  }

  const std::vector<double> t = impl_->Optimise(nullptr, 0);
  optimised_.resize(n);
  impl_->points.resize(n);
  for (size_t i = 0; i < n; ++i) {
    optimised_[i] = impl_->Place(i, t[i]);
    impl_->points[i] = impl_->links[i].Point(t[i]);
  }
  impl_->toGoal_m.assign(n, 0.0);
  std::vector<double> modelToGoal(n, 0.0);
  for (size_t i = n - 1; i-- > 0;) {
    impl_->toGoal_m[i] = impl_->toGoal_m[i + 1] + Arc_m(impl_->points[i], impl_->points[i + 1]);
    modelToGoal[i] = modelToGoal[i + 1] + Distance_m(optimised_[i], optimised_[i + 1]);
  }
  task_m_ = modelToGoal[0];
  speedSection_m_ = modelToGoal[route_.sss] - modelToGoal[route_.ess];
  impl_->centreToNext_m.assign(n, 0.0);
  for (size_t i = 0; i + 1 < n; ++i)
    impl_->centreToNext_m[i] = Arc_m(impl_->links[i].centre, impl_->points[i + 1]);
}

TRouteGeometry::~TRouteGeometry() = default;

const TUnitVector& TRouteGeometry::Centre(size_t i) const {
  return impl_->links[i].centre;
}

TGeoPoint TRouteGeometry::GoalLineEnd(int side) const {
  const TLink& goal = impl_->links.back();
  return impl_->Place(impl_->links.size() - 1, side < 0 ? -goal.radius_m : goal.radius_m);
}

double TRouteGeometry::Distance_m(const TGeoPoint& a, const TGeoPoint& b) const {
  return impl_->Distance(a, b);
}

double TRouteGeometry::Azimuth_deg(const TGeoPoint& a, const TGeoPoint& b) const {
  double azi1 = 0, azi2 = 0;
  impl_->geodesic.Inverse(a.latitude, a.longitude, b.latitude, b.longitude, azi1, azi2);
  return azi1;
}

TGeoPoint TRouteGeometry::Destination(const TGeoPoint& a, double azimuth_deg,
                                      double distance_m) const {
  double lat = 0, lon = 0;
  impl_->geodesic.Direct(a.latitude, a.longitude, azimuth_deg, distance_m, lat, lon);
  return {lat, lon};
}

void TRouteGeometry::Frame(const TGeoPoint& centre, const TGeoPoint& p, double& east_m,
                           double& north_m) const {
  double s = 0, azi1 = 0, azi2 = 0;
  impl_->geodesic.Inverse(centre.latitude, centre.longitude, p.latitude, p.longitude, s, azi1,
                          azi2);
  east_m = s * std::sin(azi1 * kDeg);
  north_m = s * std::cos(azi1 * kDeg);
}

void TRouteGeometry::GoalLineFrame(const TGeoPoint& p, double& along_m, double& across_m) const {
  const TLink& goal = impl_->links.back();
  double s = 0, azi1 = 0, azi2 = 0;
  impl_->geodesic.Inverse(goal.at.latitude, goal.at.longitude, p.latitude, p.longitude, s, azi1,
                          azi2);
  // The azimuthal equidistant frame of the goal's centre, turned to the last leg.
  const double turn = (azi1 - impl_->travelAzimuth_deg) * kDeg;
  along_m = s * std::cos(turn);
  across_m = s * std::sin(turn);
}

double TRouteGeometry::Remaining_m(const TGeoPoint& p, size_t from) const {
  const size_t n = impl_->links.size();
  if (from >= n) return 0.0;
  const TUnitVector start = UnitVectorOf(p.latitude, p.longitude);
  const std::vector<double> t = impl_->Optimise(&start, from);
  double total = 0.0;
  TGeoPoint previous = p;
  for (size_t i = from; i < n; ++i) {
    const TGeoPoint x = impl_->Place(i, t[i - from]);
    total += Distance_m(previous, x);
    previous = x;
  }
  return total;
}

double TRouteGeometry::RemainingEstimate_m(const TUnitVector& p, size_t from) const {
  const size_t n = impl_->links.size();
  if (from >= n) return 0.0;
  double t = 0.0;
  if (from + 1 == n) return impl_->Best(from, &p, nullptr, 0.0, t);
  return impl_->Best(from, &p, &impl_->points[from + 1], 0.0, t) + impl_->toGoal_m[from + 1];
}

double TRouteGeometry::RemainingBound_m(const TUnitVector& p, size_t from) const {
  const size_t n = impl_->links.size();
  if (from >= n) return 0.0;
  const TLink& link = impl_->links[from];
  const double toCentre = Arc_m(p, link.centre);
  if (from + 1 == n) return std::max(0.0, toCentre - link.radius_m);
  const double viaNext = Arc_m(p, impl_->points[from + 1]);
  const double viaEdge = toCentre - link.radius_m + impl_->centreToNext_m[from] - link.radius_m;
  return std::max(viaNext, viaEdge) + impl_->toGoal_m[from + 1];
}

void TRouteGeometry::GoalLineFrameEstimate(const TUnitVector& p, double& along_m,
                                           double& across_m) const {
  const TLink& goal = impl_->links.back();
  const TUnitVector travel = Cross(goal.along, goal.centre);
  const double up = Dot(p, goal.centre);
  along_m = kR * std::atan2(Dot(p, travel), up);
  across_m = kR * std::atan2(Dot(p, goal.along), up);
}
