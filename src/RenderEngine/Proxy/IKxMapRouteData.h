#pragma once
// The receiver into which a route source replays routes: per route a
// NewRoute, then its segments, edges and points, and one SetRequestResult
// after the last route. Positions are latitude and longitude in degrees and
// height in metres.
#include <string>

#include "RenderEngine/Proxy/KxMapDataRequest.h"

class KxMapArrowParams;

class IKxMapRouteData : public KxMapDataRequest {
 public:
  void SetRequestResult(eKxMapRequestResult result) override = 0;
  // Starts a route; style is its style name without the "route." prefix,
  // arrowParams the style of its turn arrows.
  virtual void NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) = 0;
  // Starts a manoeuvre segment, with the route's arrow style or its own.
  virtual void NewSegment() = 0;
  virtual void NewSegment(const KxMapArrowParams& arrowParams) = 0;
  // Starts an edge, in the current style or in its own.
  virtual void NewEdge() = 0;
  virtual void NewEdge(const std::string& style) = 0;
  virtual void AddPoint(double latitude, double longitude, double height) = 0;
  virtual void SetStyle(const std::string& style) = 0;
  virtual void SetStart(double latitude, double longitude, double height) = 0;
  virtual void SetFinish(double latitude, double longitude, double height) = 0;
  // The requester wants no answer any more (its views are gone): a source
  // stops replaying at its next look and lets the receiver go unanswered.
  // Any thread.
  virtual bool Withdrawn() const { return false; }
};
