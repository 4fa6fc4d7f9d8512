// The geometry of a route on its earth model: the optimised route (the shortest path that
// touches every cylinder, and the goal line, in order), the task and speed-section distances,
// and the shortest distance left from any point. Distances on the model come from
// GeographicLib's geodesics (Karney's algorithms) on the WGS84 ellipsoid or on the FAI sphere;
// the search for the touching points runs on a sphere of unit vectors, which costs little, and
// its points are then placed on the model's own circles.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "desk/Route.h"

struct TGeoPoint {
  double latitude = 0.0;
  double longitude = 0.0;
};

// A point as a unit vector of the sphere (geodetic latitude taken as spherical).
struct TUnitVector {
  double x = 0.0, y = 0.0, z = 0.0;
};
TUnitVector UnitVectorOf(double latitude, double longitude);

class TRouteGeometry {
 public:
  explicit TRouteGeometry(TRoute route);
  ~TRouteGeometry();
  TRouteGeometry(const TRouteGeometry&) = delete;
  TRouteGeometry& operator=(const TRouteGeometry&) = delete;

  const TRoute& Route() const { return route_; }
  // The radius of the sphere the search runs on (the FAI sphere's), in metres.
  static constexpr double kSphereRadius_m = 6371000.0;

  // The optimised task distance: from the edge of the first cylinder (the takeoff's) through
  // every cylinder to goal (its cylinder, or its line).
  double TaskDistance_m() const { return task_m_; }
  // Along the optimised route, from the start of the speed section to its end.
  double SpeedSectionDistance_m() const { return speedSection_m_; }
  // The optimised route's point on each turnpoint, in order.
  const std::vector<TGeoPoint>& Optimised() const { return optimised_; }
  // The ends of the goal line (a line goal only): perpendicular to the last leg, through the
  // goal's centre, as long as twice its radius.
  TGeoPoint GoalLineEnd(int side) const;

  // The geodesic distance on the route's earth model.
  double Distance_m(const TGeoPoint& a, const TGeoPoint& b) const;
  // The azimuth from `a` to `b` on the model, degrees clockwise from north.
  double Azimuth_deg(const TGeoPoint& a, const TGeoPoint& b) const;
  // The point `distance_m` from `a` at `azimuth_deg`, on the model.
  TGeoPoint Destination(const TGeoPoint& a, double azimuth_deg, double distance_m) const;
  // `p` in the azimuthal equidistant frame of `centre` (metres east and north of it), on
  // the model.
  void Frame(const TGeoPoint& centre, const TGeoPoint& p, double& east_m, double& north_m) const;
  // The position of `p` to the goal line: along the last leg (negative before the line) and
  // across it (from its centre), in metres, on the model.
  void GoalLineFrame(const TGeoPoint& p, double& along_m, double& across_m) const;

  // The shortest distance from `p` through turnpoints `from` to goal, touching each.
  double Remaining_m(const TGeoPoint& p, size_t from) const;
  // The same, the downstream route held at the optimised points after turnpoint `from`, on
  // the sphere: cheap, and within metres of Remaining_m near the route.
  double RemainingEstimate_m(const TUnitVector& p, size_t from) const;
  // A lower bound of RemainingEstimate_m, cheaper still, on the sphere.
  double RemainingBound_m(const TUnitVector& p, size_t from) const;

  // GoalLineFrame on the sphere, for a first look.
  void GoalLineFrameEstimate(const TUnitVector& p, double& along_m, double& across_m) const;
  // The great-circle distance on the search's sphere.
  static double Arc_m(const TUnitVector& a, const TUnitVector& b);

  // The centre of each turnpoint as a unit vector.
  const TUnitVector& Centre(size_t i) const;

 private:
  struct TImpl;
  TRoute route_;
  std::unique_ptr<TImpl> impl_;
  double task_m_ = 0.0;
  double speedSection_m_ = 0.0;
  std::vector<TGeoPoint> optimised_;
};
