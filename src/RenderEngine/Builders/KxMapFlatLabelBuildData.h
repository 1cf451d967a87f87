#pragma once
// The parked input of a tile's line or point label rebuild, shared by the
// tile and every builder made from it.
#include <deque>
#include <memory>

class KxMapLabel;

struct KxMapFlatLabelBuildData {
  KxMapFlatLabelBuildData(const std::shared_ptr<std::deque<std::shared_ptr<KxMapLabel> > >& labels_,
                          double maxCurveAngle_, double maxCurveAngleRange_, bool showCulledLabels_,
                          bool verticalLabelsEnabled_)
      : labels(labels_),
        maxCurveAngle(maxCurveAngle_),
        maxCurveAngleRange(maxCurveAngleRange_),
        showCulledLabels(showCulledLabels_),
        verticalLabelsEnabled(verticalLabelsEnabled_) {}

  std::shared_ptr<std::deque<std::shared_ptr<KxMapLabel> > > labels;
  double maxCurveAngle;       // degrees
  double maxCurveAngleRange;  // degrees
  bool showCulledLabels;
  bool verticalLabelsEnabled;
};
