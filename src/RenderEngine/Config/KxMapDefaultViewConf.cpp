/*
 * Holds the built-in view settings and styles as one JSON text, which KxMapConfSchema::View also
 * parses to learn the keys and types a host's document may use. A field added to one style thus
 * becomes known for its whole group, and a "#" colour makes its field a colour in all of that
 * group's styles. The compiler joins the literals without adding anything, so the commas between
 * groups are part of the text. A draw group used by an edge or route style needs its entry under
 * "view.draw_grouping". In "highway", traffic_shift and traffic_width are 0.25 and 0.45 of width1:
 * 6.4 gives 1.6 and 2.88.
 */
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

// One JSON object of top-level groups. The text is put together from adjacent
// literals, one or more groups each, in document order: the settings groups
// below, with the style groups in their places between them. No key is given
// twice in one object: a host merges a copy of the document as its own.
const char configs_default_view_json[] =

    // Settings read by the vehicle overlay.
    R"json({
  "traffic_rules": {
    "drive_right_side": true
  },
  "vehicle": {
    "radius_texture": "radius.png",
    "model_scale": 89,
    "adi_line": {
      "color": "#C03319ff",
      "width": [1.5, 1.35, 1.22, 1.09, 0.98, 0.89, 0.8, 0.72, 0.65, 0.58, 0.52, 0.47, 0.42, 0.38, 0.34, 0.31, 0.28]
    },
    "position_damping": 0.4,
    "heading_damping": 0.35,
    "speed_average_samples": 60,
    "accuracyradius_damping": 0.35,
    "predictive_heading_damping": 0.35,
    "range_rings": {
      "enabled": false,
      "round_error": 1.0,
      "color1": "#00000020",
      "color2": "#00000020",
      "border_color1": "#ffa500ff",
      "border_color2": "#ffa500ff",
      "border_width": [1.5, 1.35, 1.22, 1.09, 0.98, 0.89, 0.8, 0.72, 0.65, 0.58, 0.52, 0.47, 0.42, 0.38, 0.34, 0.31, 0.28],
      "damping": 0.35
    },
    "gps_accuracy_animation": {
      "round_error": 0.5,
      "color": "#939394ff",
      "start_width_for_coarse": 2.0,
      "end_width_for_coarse": 0.0,
      "start_width_for_accurate": 0.0,
      "end_width_for_accurate": 2.0,
      "radius_speed_for_coarse": 200.0,
      "radius_speed_for_accurate": 800.0,
      "coarse_ring_frequency": 3.0,
      "accurate_ring_frequency": 30.0,
      "max_accurate_ring_num": 3
    }
  },
)json"

    // Area styles.
    R"json(  "polygon": {
    "default": {
      "color": "#ffddddff",
      "textured": false,
      "texture1": "PolygonTexture.png",
      "texture_width": 64,
      "texture_height": 64,
      "texture_stretchfactor": 1.0
    },
    "aircraft_road": {"color": "#e5e4e0ff"},
    "airport": {"color": "#a5a4a0ff"},
    "building": {"color": "#c5c4c0ff"},
    "cemetery_ground": {"color": "#c5c410ff"},
    "golf_course_ground": {"color": "#c5c420ff"},
    "shopping_center_ground": {"color": "#c5c430ff"},
    "industrial_area": {"color": "#c5c440ff"},
    "industrial_harbor_area": {"color": "#c5c450ff"},
    "stadium_ground": {"color": "#c5c460ff"},
    "golf_course": {"color": "#c5c470ff"},
    "shopping_centre": {"color": "#c5c480ff"},
    "cemetery": {"color": "#c5c490ff"},
    "campus": {"color": "#c5c4c0ff"},
    "geopolitical": {"color": "#dededeff"},
    "interior": {"color": "#e5e4e0ff"},
    "park": {"color": "#a3cc99ff"},
    "turnindicator": {"color": "#ff00ffff"},
    "unknown": {"color": "#ff00ffff"},
    "water": {"color": "#8fb2e0ff"},
    "woodland": {"color": "#996633ff"}
  },
)json"

    // Road and line styles. Per-level lists run from the closest view (level 0)
    // outwards; major roads are wider than minor ones and stay longer, and their
    // traffic bands follow the body's width.
    R"json(  "edge": {
    "default": {
      "outlined": false,
      "textured": false,
      "draw_group1": "edge5",
      "color1": "#aaaaaaff",
      "width1": [1.2, 1.2, 1.2, 1.2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.8, 0.8, 0.8, 0.1, 0.0],
      "texture1": "RoadTexture.png",
      "draw_group2": "edge4",
      "color2": "#aaaaaaff",
      "width2": [5.6, 5.6, 5.6, 5.6, 4.8, 4.4, 4.0, 4.0, 4.0, 4.0, 4.0, 4.0, 2.0, 2.0, 2.0, 1.2, 0.1],
      "texture2": "RoadTexture.png",
      "traffic_shift": [0.3, 0.3, 0.3, 0.3, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.2, 0.2, 0.2, 0.0, 0.0],
      "traffic_width": [0.3, 0.3, 0.3, 0.3, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.2, 0.2, 0.2, 0.0, 0.0],
      "animation_traffic_width": [0.6, 0.6, 0.6, 0.6, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.4, 0.4, 0.4, 0.0, 0.0],
      "traffic_enabled": [true, true, true, true, true, true, false, false, false, false, false, false, false, false, false, false, false],
      "traffic_texture": "TrafficTexture.png",
      "traffic_connected": false,
      "on_length_factor": 3.0,
      "off_length_factor": 2.0,
      "texture_width": 32,
      "texture_height": 32,
      "texture_stretchfactor": 2.0,
      "enable_animation": false,
      "animation_textured": false,
      "animation_texture_width": 32,
      "animation_texture_height": 32,
      "animation_texture_stretchfactor": 1.0
    },
    "stateborder": {"color1": "#a0a0a0ff"},
    "nationborder": {
      "width1": [2.0, 2.0, 2.0, 1.8, 1.8, 1.6, 1.6, 1.5, 1.5, 1.4, 1.4, 1.3, 1.3, 1.2, 1.2, 1.1, 1.0]
    },
    "chinaborder": {
      "width1": [2.0, 2.0, 2.0, 1.8, 1.8, 1.6, 1.6, 1.5, 1.5, 1.4, 1.4, 1.3, 1.3, 1.2, 1.2, 1.1, 1.0]
    },
    "chinadisputedborder": {
      "color1": "#00000000",
      "width1": [1.6, 1.6, 1.6, 1.4, 1.4, 1.2, 1.2, 1.1, 1.1, 1.0, 1.0, 0.9, 0.9, 0.8, 0.8, 0.8, 0.8],
      "draw_group2": "edge2",
      "color2": "#aaaaaaff",
      "width2": [2.0, 2.0, 2.0, 1.8, 1.8, 1.6, 1.6, 1.5, 1.5, 1.4, 1.4, 1.3, 1.3, 1.2, 1.2, 1.1, 1.0]
    },
    "waterline": {
      "draw_group1": "edge3",
      "color1": "#8fb2ddff",
      "width1": [2.0, 1.8, 1.6, 1.4, 1.2, 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "canal": {
      "draw_group1": "edge3",
      "color1": "#8fb2ddff",
      "width1": [1.6, 1.4, 1.2, 1.0, 0.8, 0.7, 0.6, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "dateline": {
      "draw_group1": "edge10",
      "color1": "#862f2fff",
      "width1": [1.5, 1.5, 1.5, 1.4, 1.4, 1.3, 1.3, 1.2, 1.2, 1.1, 1.1, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0]
    },
    "ferryboat": {
      "outlined": false,
      "textured": false,
      "draw_group1": "edge3.5",
      "color1": "#3a72e6ff",
      "width1": [1.6, 1.5, 1.3, 1.1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge3",
      "color2": "#a0a0a0ff",
      "width2": [2.4, 2.3, 2.1, 1.9, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "rail": {
      "outlined": false,
      "textured": true,
      "draw_group1": "edge3.5",
      "color1": "#ffffffff",
      "width1": [2.0, 1.8, 1.5, 1.2, 1.0, 0.8, 0.7, 0.6, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "texture1": "RailRoadTexture.png",
      "draw_group2": "edge3",
      "color2": "#00f0a0ff",
      "width2": [3.0, 2.7, 2.3, 1.8, 1.5, 1.2, 1.0, 0.9, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "smallstreet": {
      "outlined": true,
      "draw_group1": "edge4",
      "color1": "#ffffffff",
      "width1": [2.4, 2.1, 1.7, 1.2, 0.9, 0.6, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge3",
      "color2": "#ab9e89ff",
      "width2": [3.1, 2.8, 2.3, 1.7, 1.3, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [0.6, 0.525, 0.425, 0.3, 0.225, 0.15, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [1.08, 0.945, 0.765, 0.54, 0.405, 0.27, 0.18, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [2.16, 1.89, 1.53, 1.08, 0.81, 0.54, 0.36, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "street": {
      "outlined": true,
      "draw_group1": "edge5",
      "color1": "#ffffffff",
      "width1": [3.2, 2.8, 2.3, 1.7, 1.3, 1.0, 0.7, 0.6, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge4",
      "color2": "#ab9e89ff",
      "width2": [4.0, 3.6, 3.0, 2.3, 1.8, 1.5, 1.2, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [0.8, 0.7, 0.575, 0.425, 0.325, 0.25, 0.175, 0.15, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [1.44, 1.26, 1.035, 0.765, 0.585, 0.45, 0.315, 0.27, 0.18, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [2.88, 2.52, 2.07, 1.53, 1.17, 0.9, 0.63, 0.54, 0.36, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "intersection": {
      "outlined": true,
      "draw_group1": "edge5",
      "color1": "#ffffffff",
      "width1": [3.2, 2.8, 2.3, 1.7, 1.3, 1.0, 0.7, 0.6, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge4",
      "color2": "#ab9e89ff",
      "width2": [4.0, 3.6, 3.0, 2.3, 1.8, 1.5, 1.2, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [0.8, 0.7, 0.575, 0.425, 0.325, 0.25, 0.175, 0.15, 0.1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [1.44, 1.26, 1.035, 0.765, 0.585, 0.45, 0.315, 0.27, 0.18, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [2.88, 2.52, 2.07, 1.53, 1.17, 0.9, 0.63, 0.54, 0.36, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "ramp": {
      "outlined": true,
      "draw_group1": "edge6",
      "color1": "#fff59fff",
      "width1": [3.6, 3.2, 2.7, 2.0, 1.5, 1.1, 0.8, 0.7, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge4",
      "color2": "#acac9dff",
      "width2": [4.5, 4.1, 3.5, 2.7, 2.1, 1.7, 1.4, 1.2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [0.9, 0.8, 0.675, 0.5, 0.375, 0.275, 0.2, 0.175, 0.125, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [1.62, 1.44, 1.215, 0.9, 0.675, 0.495, 0.36, 0.315, 0.225, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [3.24, 2.88, 2.43, 1.8, 1.35, 0.99, 0.72, 0.63, 0.45, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "highwayramp": {
      "outlined": true,
      "draw_group1": "edge6",
      "color1": "#dfa800ff",
      "width1": [4.0, 3.6, 3.0, 2.2, 1.7, 1.3, 1.0, 0.9, 0.7, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge4",
      "color2": "#adad9dff",
      "width2": [4.9, 4.5, 3.9, 3.0, 2.4, 2.0, 1.7, 1.5, 1.2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [1.0, 0.9, 0.75, 0.55, 0.425, 0.325, 0.25, 0.225, 0.175, 0.125, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [1.8, 1.62, 1.35, 0.99, 0.765, 0.585, 0.45, 0.405, 0.315, 0.225, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [3.6, 3.24, 2.7, 1.98, 1.53, 1.17, 0.9, 0.81, 0.63, 0.45, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "enable_animation": true,
      "animation_textured": true
    },
    "arterial": {
      "outlined": true,
      "draw_group1": "edge7",
      "color1": "#fff59fff",
      "width1": [5.2, 4.6, 3.8, 2.8, 2.2, 1.6, 1.2, 1.1, 0.8, 0.6, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge6",
      "color2": "#adad9dff",
      "width2": [6.2, 5.6, 4.8, 3.7, 3.0, 2.5, 2.1, 1.9, 1.6, 1.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [1.3, 1.15, 0.95, 0.7, 0.55, 0.4, 0.3, 0.275, 0.2, 0.15, 0.125, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [2.34, 2.07, 1.71, 1.26, 0.99, 0.72, 0.54, 0.495, 0.36, 0.27, 0.225, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [4.68, 4.14, 3.42, 2.52, 1.98, 1.44, 1.08, 0.99, 0.72, 0.54, 0.45, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    },
    "highway": {
      "outlined": true,
      "draw_group1": "edge9",
      "color1": "#dfa800ff",
      "width1": [6.4, 5.7, 4.7, 3.4, 2.7, 2.0, 1.5, 1.5, 1.1, 0.9, 0.7, 0.7, 0.7, 0.0, 0.0, 0.0, 0.0],
      "draw_group2": "edge8",
      "color2": "#adad9dff",
      "width2": [7.4, 6.7, 5.7, 4.4, 3.6, 3.0, 2.5, 2.25, 2.0, 1.9, 1.7, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "traffic_shift": [1.6, 1.425, 1.175, 0.85, 0.675, 0.5, 0.375, 0.375, 0.275, 0.225, 0.175, 0.175, 0.175, 0.0, 0.0, 0.0, 0.0],
      "traffic_width": [2.88, 2.565, 2.115, 1.53, 1.215, 0.9, 0.675, 0.675, 0.495, 0.405, 0.315, 0.315, 0.315, 0.0, 0.0, 0.0, 0.0],
      "animation_traffic_width": [5.76, 5.2, 4.23, 3.06, 2.43, 1.8, 1.35, 1.35, 0.99, 0.81, 0.63, 0.63, 0.63, 0.0, 0.0, 0.0, 0.0],
      "traffic_enabled": [true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true, true],
      "enable_animation": true,
      "animation_textured": true
    }
  },
)json"

    // Traffic level styles. The group has no default style.
    R"json(  "traffic": {
    "FREE_FLOW": {
      "color1": "#00ff00c8",
      "pulse_duration": 0.0,
      "pulse_upper_bound": 1.0,
      "pulse_lower_bound": 1.0,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "",
      "offset_per_second": 0.0
    },
    "SLOW_SPEED": {
      "color1": "#ffc801c8",
      "pulse_duration": 0.0,
      "pulse_upper_bound": 1.0,
      "pulse_lower_bound": 1.0,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "traffic_yellow.png",
      "offset_per_second": 0.0
    },
    "CONGESTED": {
      "color1": "#ff0000c8",
      "pulse_duration": 1.1,
      "pulse_upper_bound": 1.75,
      "pulse_lower_bound": 0.8,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "traffic_red.png",
      "offset_per_second": 0.5
    },
    "CLOSED": {
      "color1": "#ff0000c8",
      "pulse_duration": 1.1,
      "pulse_upper_bound": 1.75,
      "pulse_lower_bound": 0.8,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "traffic_red.png",
      "offset_per_second": 0.1
    },
    "UNKNOWN_LEVEL": {
      "color1": "#00000000",
      "pulse_duration": 0.0,
      "pulse_upper_bound": 1.0,
      "pulse_lower_bound": 1.0,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "",
      "offset_per_second": 0.0
    },
    "DEBUG_UNKNOWN": {
      "color1": "#0000ffc8",
      "pulse_duration": 0.8,
      "pulse_upper_bound": 2.0,
      "pulse_lower_bound": 0.5,
      "pulse_glow_color": "#ccddffc8",
      "animation_texture": "",
      "offset_per_second": 0.0
    }
  },
)json"

    // Route styles, read as edge styles.
    R"json(  "route": {
    "default": {
      "outlined": true,
      "textured": false,
      "draw_group1": "route_edge",
      "color1": "#5577ddff",
      "width1": [5.0, 5.0, 5.0, 4.8, 4.6, 4.4, 4.2, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0],
      "texture1": "RoadTexture.png",
      "draw_group2": "route_outline",
      "color2": "#2233aaff",
      "width2": [7.0, 7.0, 7.0, 6.8, 6.6, 6.4, 6.2, 6.0, 5.8, 5.6, 5.4, 5.2, 5.0, 5.0, 5.0, 5.0, 5.0],
      "texture2": "RoadTexture.png",
      "traffic_shift": [0.3, 0.3, 0.3, 0.3, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.2, 0.2, 0.2, 0.0, 0.0],
      "traffic_width": [0.3, 0.3, 0.3, 0.3, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.2, 0.2, 0.2, 0.0, 0.0],
      "on_length_factor": 3.0,
      "off_length_factor": 2.0,
      "texture_width": 32,
      "texture_height": 32,
      "texture_stretchfactor": 2.0
    },
    "FREE_FLOW_EDGE": {"color1": "#00ff00c8"},
    "SLOW_SPEED_EDGE": {"color1": "#ffc801c8"},
    "CONGESTED_EDGE": {"color1": "#ff0000c8"},
    "CLOSED_EDGE": {"color1": "#ff0000c8"},
    "UNKNOWN_LEVEL_EDGE": {"color1": "#0000ffc8"},
    "DEBUG_UNKNOWN_EDGE": {"color1": "#0000ffc8"}
  },
)json"

    // Turn arrows.
    R"json(  "route_arrows": {
    "default": {
      "detached_head": true,
      "draw_group": "route_arrows",
      "length_forward": 4.0,
      "length_backward": 4.0,
      "outer_color": "#803333ff",
      "inner_color": "#ff9000ff",
      "outer_width": [6.75, 6.075, 5.475, 4.95, 4.425, 3.975, 3.6, 3.225, 2.925, 2.625, 2.325, 2.1, 1.875, 1.725, 1.575, 1.425, 1.275],
      "inner_width": [6.0, 5.4, 4.875, 4.35, 3.9, 3.525, 3.225, 2.85, 2.55, 2.325, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0]
    }
  },
)json"

    // Vertical road labels.
    R"json(  "vertical_labels": {
    "default": {
      "style": "vertical_label",
      "priority": 15,
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "render_size": 14,
      "text_color": "#000000ff",
      "outline_color": "#ffffffa0",
      "immunity_group": "street_labels",
      "animation_time": 0.5,
      "animation_type": "fading",
      "always_visible": false,
      "cull_distance": -1.0,
      "text_overall_space": 1.0
    },
    "highway": {"priority": 14, "render_size": 11, "outline_color": "#dfa800a0"},
    "arterial": {"priority": 13, "render_size": 10, "outline_color": "#fff59fa0"},
    "street": {"priority": 12, "render_size": 9}
  },
)json"

    // Road-name billboards.
    R"json(  "billboard_labels": {
    "default": {
      "style": "billboard_label",
      "priority": 14,
      "icon_name": "DEFSIGN.png",
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "outline_color": "#00000000",
      "text_x": 0,
      "text_y": 23,
      "icon_w": 9,
      "icon_h": 40,
      "icon_border_w": 0.2,
      "render_size": 18,
      "cull_bounds_scale": 1.5,
      "text_color": "#ffffffff",
      "immunity_group": "billboard",
      "always_visible": false,
      "animation_time": 0.5,
      "animation_type": "resizing",
      "cull_distance": -1.0,
      "text_overall_space": 1.0
    },
    "highway": {"style": "billboard_label"},
    "arterial": {"style": "billboard_label", "priority": 13},
    "street": {"style": "billboard_label", "priority": 12},
    "maneuver_street": {"style": "billboard_label", "priority": 26},
    "other": {"style": "billboard_label", "priority": 11}
  },
)json"

    // Flat labels: along a line (flat_feature) or at a point (flat_point).
    R"json(  "flat_labels": {
    "default": {
      "style": "flat_feature",
      "priority": 15,
      "flip": true,
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "render_size": 10,
      "text_color": "#000000ff",
      "outline_color": "#ffffffa0",
      "immunity_group": "street_labels",
      "animation_time": 0.5,
      "animation_type": "fading",
      "always_visible": false,
      "label_four_ways": false,
      "cull_distance": -1.0,
      "reshape_contextual": false,
      "text_overall_space": 1.0,
      "cull_bounds_scale": 1.0,
      "show_in_map": "2d",
      "length_limit_ratio": 10,
      "comment": "length limit ratio allows text that is larger than the spline to still be placed and rendered.  Ex. lld = 1.5, then as long the text does not exceed spline length by a ratio of 1.5, the label will still be placed"
    },
    "highway": {"priority": 14, "render_size": 10, "outline_color": "#dfa800a0"},
    "arterial": {"priority": 13, "render_size": 9, "outline_color": "#fff59fa0"},
    "street": {"priority": 12, "render_size": 8},
    "highway_upright": {
      "priority": 14,
      "render_size": 11,
      "outline_color": "#dfa800a0",
      "show_in_map": "3d"
    },
    "arterial_upright": {
      "priority": 13,
      "render_size": 10,
      "outline_color": "#fff59fa0",
      "show_in_map": "3d"
    },
    "street_upright": {"priority": 12, "render_size": 9, "show_in_map": "3d"},
    "ferryboat": {"priority": 11, "render_size": 6},
    "house_number": {"style": "flat_point", "priority": 11, "render_size": 6},
    "water": {"style": "flat_point", "render_size": 14, "immunity_group": "point_labels"},
    "park": {
      "style": "flat_point",
      "flip": true,
      "render_size": 13,
      "immunity_group": "point_labels"
    },
    "country": {
      "style": "flat_point",
      "render_size": 15,
      "immunity_group": "point_labels",
      "show_in_map": "2d_and_3d"
    },
    "state": {
      "style": "flat_point",
      "render_size": 15,
      "immunity_group": "point_labels",
      "show_in_map": "2d_and_3d"
    },
    "city": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "town_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "town_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "city_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "city_medium": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "city_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "state_capital_town_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "state_capital_town_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "state_capital_city_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "state_capital_city_medium": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "state_capital_city_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "capital_town_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "capital_town_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "capital_city_small": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "capital_city_medium": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "capital_city_large": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"},
    "other": {"style": "flat_point", "render_size": 15, "immunity_group": "point_labels"}
  },
)json"

    // Highway shields and exits.
    R"json(  "annotations": {
    "default": {
      "style": "billboard_icon",
      "icon_name": "USA_1.png",
      "priority": 20,
      "text_x": 0,
      "text_y": 0,
      "icon_x": 20,
      "icon_y": 20,
      "icon_w": 40,
      "icon_h": 40,
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "render_size": 14,
      "text_color": "#ffffffff",
      "outline_color": "#00000000",
      "text_alignment": "center",
      "super_group": "",
      "immunity_group": "shields",
      "always_visible": false,
      "show_in_2d": true,
      "texcoord_left": 0.0,
      "texcoord_bottom": 0.0,
      "texcoord_right": 1.0,
      "texcoord_top": 1.0,
      "animation_time": 0.5,
      "animation_type": "resizing",
      "cull_distance": -1.0,
      "text_overall_space": 1.0,
      "disabled": false
    },
    "highway_exit": {
      "style": "billboard_label",
      "icon_border_w": 0.2,
      "text_y": 18,
      "icon_name": "exit.png",
      "disabled": true
    },
    "highway_USA_1": {"style": "billboard_icon"},
    "highway_USA_2": {"icon_name": "USA_2.png"},
    "highway_USA_3": {"icon_name": "USA_3.png"},
    "highway_USB_1": {"icon_name": "USB_1.png", "text_color": "#000000ff"},
    "highway_USB_2": {"icon_name": "USB_2.png", "text_color": "#000000ff"},
    "highway_USB_3": {"icon_name": "USB_3.png", "text_color": "#000000ff"},
    "highway_USC_1": {"icon_name": "USC_1.png", "text_color": "#000000ff"},
    "highway_USC_2": {"icon_name": "USC_2.png", "text_color": "#000000ff"},
    "highway_USC_3": {"icon_name": "USC_3.png", "text_color": "#000000ff"}
  },
)json"

    // City and town icons.
    R"json(  "city_annotations": {
    "default": {
      "style": "billboard_icon",
      "icon_name": "dot.png",
      "priority": 15,
      "text_x": 0,
      "text_y": -20,
      "icon_x": 12,
      "icon_y": 12,
      "icon_w": 24,
      "icon_h": 24,
      "font_face": "DroidSansPro",
      "font_size": 20,
      "font_halo_size": 4,
      "render_size": 20,
      "text_color": "#8c7000ff",
      "outline_color": "#ffffffff",
      "text_alignment": "center",
      "super_group": "",
      "immunity_group": "shields",
      "always_visible": false,
      "show_in_map": "2d",
      "texcoord_left": 0.0,
      "texcoord_bottom": 0.0,
      "texcoord_right": 1.0,
      "texcoord_top": 1.0,
      "animation_time": 0.5,
      "animation_type": "resizing",
      "cull_distance": -1.0,
      "text_overall_space": 1.0
    },
    "city": {"immunity_group": "point_labels"},
    "town_small": {"immunity_group": "point_labels"},
    "town_large": {"immunity_group": "point_labels"},
    "city_small": {"immunity_group": "point_labels"},
    "city_medium": {"immunity_group": "point_labels"},
    "city_large": {"immunity_group": "point_labels"},
    "state_capital_town_small": {"immunity_group": "point_labels"},
    "state_capital_town_large": {"immunity_group": "point_labels"},
    "state_capital_city_small": {"immunity_group": "point_labels"},
    "state_capital_city_medium": {"immunity_group": "point_labels"},
    "state_capital_city_large": {"immunity_group": "point_labels"},
    "capital_town_small": {"immunity_group": "point_labels"},
    "capital_town_large": {"immunity_group": "point_labels"},
    "capital_city_small": {"immunity_group": "point_labels"},
    "capital_city_medium": {"immunity_group": "point_labels"},
    "capital_city_large": {"immunity_group": "point_labels"}
  },
)json"

    // Traffic incident and traffic speed icons.
    R"json(  "traffic_annotation": {
    "default": {
      "style": "billboard_icon",
      "icon_name": "traffic1.png",
      "priority": 20,
      "text_x": 0,
      "text_y": 20,
      "icon_x": 20,
      "icon_y": 0,
      "icon_w": 40,
      "icon_h": 40,
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "render_size": 14,
      "text_color": "#000000ff",
      "outline_color": "#ffffff7f",
      "text_alignment": "center",
      "super_group": "",
      "immunity_group": "traffic_annotation",
      "always_visible": false,
      "show_in_2d": true,
      "texcoord_left": 0.0,
      "texcoord_bottom": 0.0,
      "texcoord_right": 1.0,
      "texcoord_top": 1.0,
      "animation_time": 0.5,
      "animation_type": "resizing",
      "cull_distance": -1.0,
      "text_overall_space": 1.0
    },
    "accident_block_routing": {"icon_name": "traffic_accident.png"},
    "accident_critical": {"icon_name": "traffic_accident.png"},
    "accident_major": {"icon_name": "traffic_accident.png"},
    "accident_minor": {"icon_name": "traffic_accident.png"},
    "accident_low_impact": {"icon_name": "traffic_accident.png"},
    "accident_unknown": {"icon_name": "traffic_accident.png"},
    "congestion_block_routing": {"icon_name": "traffic1.png"},
    "congestion_critical": {"icon_name": "traffic_congestion.png"},
    "congestion_major": {"icon_name": "traffic_congestion.png"},
    "congestion_minor": {"icon_name": "traffic_congestion.png"},
    "congestion_low_impact": {"icon_name": "traffic_congestion.png"},
    "congestion_unknown": {"icon_name": "traffic_congestion.png"},
    "construction_block_routing": {"icon_name": "traffic_construction.png"},
    "construction_critical": {"icon_name": "traffic_construction.png"},
    "construction_major": {"icon_name": "traffic_construction.png"},
    "construction_minor": {"icon_name": "traffic_construction.png"},
    "construction_low_impact": {"icon_name": "traffic_construction.png"},
    "construction_unknown": {"icon_name": "traffic_construction.png"},
    "disabled vehicle_block_routing": {"icon_name": "traffic3.png"},
    "disabled vehicle_critical": {"icon_name": "traffic3.png"},
    "disabled vehicle_major": {"icon_name": "traffic2.png"},
    "disabled vehicle_minor": {"icon_name": "traffic1.png"},
    "disabled vehicle_low_impact": {"icon_name": "traffic1.png"},
    "disabled vehicle_unknown": {"icon_name": "traffic1.png"},
    "event_block_routing": {"icon_name": "traffic3.png"},
    "event_critical": {"icon_name": "traffic3.png"},
    "event_major": {"icon_name": "traffic2.png"},
    "event_minor": {"icon_name": "traffic1.png"},
    "event_low_impact": {"icon_name": "traffic1.png"},
    "event_unknown": {"icon_name": "traffic1.png"},
    "miscellaneous_block_routing": {"icon_name": "traffic3.png"},
    "miscellaneous_critical": {"icon_name": "traffic3.png"},
    "miscellaneous_major": {"icon_name": "traffic2.png"},
    "miscellaneous_minor": {"icon_name": "traffic1.png"},
    "miscellaneous_low_impact": {"icon_name": "traffic1.png"},
    "miscellaneous_unknown": {"icon_name": "traffic1.png"},
    "planned event_block_routing": {"icon_name": "traffic3.png"},
    "planned event_critical": {"icon_name": "traffic3.png"},
    "planned event_major": {"icon_name": "traffic2.png"},
    "planned event_minor": {"icon_name": "traffic1.png"},
    "planned event_low_impact": {"icon_name": "traffic1.png"},
    "planned event_unknown": {"icon_name": "traffic1.png"},
    "road hazard_block_routing": {"icon_name": "traffic3.png"},
    "road hazard_critical": {"icon_name": "traffic3.png"},
    "road hazard_major": {"icon_name": "traffic2.png"},
    "road hazard_minor": {"icon_name": "traffic1.png"},
    "road hazard_low_impact": {"icon_name": "traffic1.png"},
    "road hazard_unknown": {"icon_name": "traffic1.png"},
    "scheduled construction_block_routing": {"icon_name": "traffic_construction.png"},
    "scheduled construction_critical": {"icon_name": "traffic_construction.png"},
    "scheduled construction_major": {"icon_name": "traffic_construction.png"},
    "scheduled construction_minor": {"icon_name": "traffic_construction.png"},
    "scheduled construction_low_impact": {"icon_name": "traffic_construction.png"},
    "scheduled construction_unknown": {"icon_name": "traffic_construction.png"},
    "weather_block_routing": {"icon_name": "traffic3.png"},
    "weather_critical": {"icon_name": "traffic3.png"},
    "weather_major": {"icon_name": "traffic2.png"},
    "weather_minor": {"icon_name": "traffic1.png"},
    "weather_low_impact": {"icon_name": "traffic1.png"},
    "weather_unknown": {"icon_name": "traffic1.png"},
    "custom incident_block_routing": {"icon_name": "traffic3.png"},
    "custom incident_critical": {"icon_name": "traffic3.png"},
    "custom incident_major": {"icon_name": "traffic2.png"},
    "custom incident_minor": {"icon_name": "traffic1.png"},
    "custom incident_low_impact": {"icon_name": "traffic1.png"},
    "custom incident_unknown": {"icon_name": "traffic1.png"},
    "police_block_routing": {"icon_name": "traffic_police.png"},
    "police_critical": {"icon_name": "traffic_police.png"},
    "police_major": {"icon_name": "traffic_police.png"},
    "police_minor": {"icon_name": "traffic_police.png"},
    "police_low_impact": {"icon_name": "traffic_police.png"},
    "police_unknown": {"icon_name": "traffic_police.png"},
    "speed camera": {"icon_name": "traffic_cam.png"},
    "speed trap": {"icon_name": "traffic_cam.png"},
    "traffic camera": {"icon_name": "traffic_cam.png"},
    "flow camera": {"icon_name": "traffic_cam.png"},
    "prohi turn l camera": {"icon_name": "traffic_cam.png"},
    "prohi turn r camera": {"icon_name": "traffic_cam.png"},
    "hw entr ext camera": {"icon_name": "traffic_cam.png"},
    "traffic_speed_icon_CONGESTED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_red.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_SLOW_SPEED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_yellow.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_FREE_FLOW": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_grey.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_kph_CONGESTED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_red_kph.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_kph_SLOW_SPEED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_yellow_kph.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_kph_FREE_FLOW": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_grey_kph.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_mph_CONGESTED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_red_mph.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_mph_SLOW_SPEED": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_yellow_mph.png",
      "text_color": "#000000ff"
    },
    "traffic_speed_icon_mph_FREE_FLOW": {
      "render_size": 12,
      "icon_x": 13,
      "icon_y": 0,
      "text_x": 0,
      "text_y": 19,
      "icon_w": 26,
      "icon_h": 30,
      "icon_name": "speed_icon_billboard_grey_mph.png",
      "text_color": "#000000ff"
    },
    "test_group_annotation": {"super_group": "traffic_annotation_group"}
  },
)json"

    // Point-of-interest icons.
    R"json(  "poi_annotations": {
    "default": {
      "style": "billboard_icon",
      "icon_name": "poi.png",
      "priority": 20,
      "text_x": 0,
      "text_y": 20,
      "icon_x": 15,
      "icon_y": 15,
      "icon_w": 30,
      "icon_h": 30,
      "font_face": "Arial",
      "font_size": 26,
      "font_halo_size": 4,
      "render_size": 14,
      "text_color": "#002c9cff",
      "outline_color": "#ffffffff",
      "text_alignment": "center",
      "super_group": "",
      "immunity_group": "poi_annotations",
      "always_visible": false,
      "show_in_2d": true,
      "texcoord_left": 0.0,
      "texcoord_bottom": 0.0,
      "texcoord_right": 1.0,
      "texcoord_top": 1.0,
      "animation_time": 0.5,
      "animation_type": "fading",
      "animation_type_comment": "options: 'fading', 'resizing', and 'dropping'",
      "cull_distance": -1.0,
      "text_overall_space": 1.0
    },
    "vehicle_repair_facility": {"icon_name": "poi_7310.png"},
    "petrol_station": {"icon_name": "poi_7311.png"},
    "parking_garage": {"icon_name": "poi_7313.png"},
    "hotel_or_motel": {"icon_name": "poi_7314.png"},
    "restaurant": {"icon_name": "poi_7315.png"},
    "tourist_office": {"icon_name": "poi.png"},
    "museum": {"icon_name": "poi_7317.png"},
    "theatre": {"icon_name": "poi_7318.png"},
    "hospital_or_polyclinic": {"icon_name": "poi_7321.png"},
    "police_station": {"icon_name": "poi_7322.png"},
    "post_office": {"icon_name": "poi_7324.png"},
    "bank": {"icon_name": "poi_7328.png"},
    "supermarkets_and_hypermarkets": {"icon_name": "poi.png"},
    "place_of_worship": {"icon_name": "poi_7339.png"},
    "ferry_terminal": {"icon_name": "poi_7352.png"},
    "airline_access": {"icon_name": "poi_7356.png"},
    "embassy": {"icon_name": "poi.png"},
    "open_parking_area": {"icon_name": "poi_7369.png"},
    "school": {"icon_name": "poi_7372.png"},
    "shopping_centre": {"icon_name": "poi_7373.png"},
    "stadium": {"icon_name": "poi_7374.png"},
    "toll_booth": {"icon_name": "poi_7375.png"},
    "tourist_attraction": {"icon_name": "poi_7376.png"},
    "university_or_college": {"icon_name": "poi_7377.png"},
    "railway_station": {"icon_name": "poi_7380.png"},
    "airport": {"icon_name": "poi_7383.png"},
    "exhibition_or_conference_centre": {"icon_name": "poi_7385.png"},
    "medical_service": {"icon_name": "poi.png"},
    "fire_brigade": {"icon_name": "poi.png"},
    "rest_area": {"icon_name": "poi_7395.png"},
    "golf_course": {"icon_name": "poi_9101.png"},
    "library": {"icon_name": "poi_9107.png"},
    "commuter_rail_station": {"icon_name": "poi_9110.png"},
    "amusement_park": {"icon_name": "poi_9112.png"},
    "automobile_dealership": {"icon_name": "poi.png"},
    "industrial_zone": {"icon_name": "poi_9139.png"},
    "point_address": {"icon_name": "poi.png"},
    "company": {"icon_name": "poi_9352.png"},
    "beach": {"icon_name": "poi_9357.png"},
    "park_and_recreation_area": {"icon_name": "poi_9362.png"},
    "mountain_peak": {"icon_name": "poi_9364.png"},
    "convention_centre": {"icon_name": "poi_9377.png"},
    "commercial_building": {"icon_name": "poi_9382.png"},
    "industrial_building": {"icon_name": "poi_9383.png"},
    "forest_area": {"icon_name": "poi_9387.png"},
    "government_office": {"icon_name": "poi_9525.png"},
    "cemetery": {"icon_name": "poi_9591.png"},
    "building": {"icon_name": "poi_9904.png"},
    "church": {"icon_name": "poi_9906.png"},
    "car_dealer": {"icon_name": "poi_9910.png"},
    "natural_reserve": {"icon_name": "poi_9918.png"},
    "prison": {"icon_name": "poi_9919.png"},
    "public_transport_stop": {"icon_name": "poi_9942.png"},
    "taxi_stand": {"icon_name": "poi.png"},
    "bar_or_pub": {"icon_name": "poi.png"}
  },
)json"

    // 3D landmark buildings.
    R"json(  "landmark": {
    "default": {
      "style": "landmark",
      "immunity_group": "landmark",
      "animation_time": 0.5,
      "always_visible": true,
      "priority": 25,
      "cull_distance": -1.0
    }
  },
)json"

    // Settings of the view's own parts.
    R"json(
  "view": {
    "fog": {
      "color_multiplier": "#ffffffff",
      "color_ratio": 0.0,
      "begin_multiplier": 0.1,
      "end_multiplier": 0.975
    },
    "tile_filling": {
      "rendering": "overlay",
      "comment": "coverage: try not to leave blank spots in map; ideal: choose only the best tiles for a scene; zooming_coverage_otherwise_ideal: use coverage when zooming, ideal when stopped for x number of frames; overlay: draw high res data on top of low res data; stencil: overlay algorithm without double drawing"
    },
    "render_data_blending": {
      "traffic_data_blend_rate": 2.0
    },
    "terrain": {
      "render_edges_behind_terrain": true,
      "render_textureless_terrain": "wireframe",
      "comment": "If the terrain hasn't received the corresponding texture (like satellite data), it can still be rendered. Options: [none], [wireframe], [colormap]",
      "wireframe_wire_color": "#c8c8c8ff",
      "wireframe_background_color": "#64ff64ff"
    },
    "enable_scrolling_traffic": false,
    "preload_parent_tiles": false,
    "enable_vertical_labels": false,
    "odd_zoom_levels_only": false,
    "odd_zoom_levels_only comment": "The map will only request and display odd zoom levels.",
    "overlay_alpha": 0.65,
    "low_detail": false,
    "ground_color": "#ebe6dcff",
    "default_lat": 37.3862944,
    "default_lon": -122.005027,
    "default_alt": 0.0,
    "default_fov_per_inch": 15.0,
    "default_heading": 0.0,
    "default_declination_2d": -90.0,
    "default_declination_3d": [-20.0, -27.0, -33.0, -35.0, -36.0, -37.0, -40.0, -45.0, -45.0, -45.0, -45.0, -45.0, -45.0, -45.0, -45.0, -60.0, -65.0],
    "default_eye_distance": 1.0,
    "default_annotation_scale_2d": 1.0,
    "default_annotation_scale_3d": 1.0,
    "default_zoom": 3.0,
    "default_range": 10.0,
    "default_blend_time": 2.0,
    "default_zoom_lower_bound": -3.0,
    "default_zoom_upper_bound": 20.0,
    "default_zoom_speed": 1.0,
    "default_vertical_offset": 0.0,
    "default_horizontal_offset": 0.0,
    "default_declination_lower_bound": -90.0,
    "default_declination_upper_bound": -1.0,
    "billboard_perspective": 0.7,
    "annotation_perspective": 1.0,
    "max_2d_road_text_duplicate_count": 2,
    "max_3d_road_text_duplicate_count": 2,
    "max_2d_road_text_per_tile": 100,
    "max_3d_road_text_per_tile": 100,
    "predictive_zoom": 0.8,
    "predictive_declination": 10.0,
    "traffic_flow_zoom_upper_bound": 9.0,
    "traffic_incident_zoom_upper_bound": 9.0,
    "visibility_frustum_bias": 1.1,
    "defaults": {
      "show_car": true,
      "show_adi": true,
      "show_route": true,
      "show_map_scale": true,
      "show_regions": true,
      "show_roads": true,
      "show_2d_annotations": true,
      "show_3d_annotations": true,
      "show_model_annotations": true,
      "show_screen_annotations": true,
      "show_billboard_label_annotations": true,
      "show_2d_text": true,
      "show_aerial_photos": false,
      "show_debug_grid": false,
      "show_debug_info": false,
      "show_traffic_highlight": true,
      "show_traffic_incidents": true,
      "show_breadcrumbs": true,
      "show_raster_road": false,
      "show_terrain_aerial": false,
      "show_terrain_raster_road": false,
      "show_heightmap_as_raster": false,
      "disable_auto_tile_level_selection": false,
      "levels_past_ideal": 2,
      "show_3d_text": true,
      "show_landmarks": false,
      "landmark_night_mode": false,
      "landmark_night_color": "#ffffffff",
      "show_sky": true,
      "show_poi": true,
      "show_stats_graph": false,
      "adi_latitude": 37.3862944,
      "adi_longitude": -122.005027,
      "lod_bias": 0.0,
      "disable_vehicle_smoothing": false,
      "zoom_bias": 0.0,
      "cull_by_near": true
    },
    "cache": {
      "pruning_speed": 5,
      "capacity_bytes": 16777216,
      "capacity_tiles": 1000,
      "timeout": 300,
      "min_frames": 10
    },
    "route": {
      "smoothing_tolerance": 0.5,
      "smoothing_threshold": 0.5,
      "highlight_mode": {
        "route_only": {
          "blend_rate": 2.0,
          "blend_color": "#ffffffc8"
        },
        "full_background": {
          "blend_rate": 2.0,
          "blend_color": "#ffffff7f"
        }
      }
    },
    "danger_cone": {
      "enabled": false,
      "radius_meters": 100000.0,
      "angle_degrees": 45.0,
      "operates_on": ["traffic_annotation"],
      "operates_on_comment": "an array of objects that the danger_cone operates on, specified by cull_immunity group"
    },
    "draw_grouping": {
      "route_draw_groups": ["route_outline", "route_edge"],
      "edge_draw_groups": ["edge2", "edge3", "edge3.5", "edge4", "edge5", "edge6", "edge7", "edge8", "edge9", "edge10", "edge11", "edge12", "traffic"]
    },
    "render_order": ["aerial_image", "terrain", "polygon", "edge", "route", "traffic", "range_ring", "breadcrumb", "bounding_box", "text_2d", "route_arrow", "adi_line", "traffic_incident", "landmark", "alpha_overlay", "blur_overlay", "highlighted_route", "text_3d", "annotation_billboard_label", "vehicle", "annotation_3d", "annotation_model", "annotation_2d", "annotation_screen", "scale_bar", "model"],
    "debug": {
      "traffic": {
        "debug_intermittent": false
      }
    }
  },
  "touch": {
    "zoom_sensitivity": 0.01,
    "heading_sensitivity": 0.4,
    "declination_sensitivity": 0.25,
    "friction_factor": 2.0
  },
  "map": {
    "billboard_icons_as_billboard_labels_comment": "This determines whether the perspective parameter works on icons as well as labels. (It's not named very clearly.)",
    "billboard_icons_as_billboard_labels": false,
    "english_units": true,
    "max_edge_segment_angle": 45.0,
    "max_edge_point_count": 16381,
    "alpha_test_new_style_comment": "Alpha test enable/disable will now be done on a per renderer basis. To turn off, set to 0.0, otherwise, set up to 1.0.",
    "arrowhead_texture": "TurnArrowHead.png",
    "arrow_texture": "arrow.png",
    "label_line_texture": "DenoteLineTexture.png",
    "arrow_color": "#0000ffff",
    "line_segment_color": "#ffffffff",
    "artificial_time": 0
  },
  "text": {
    "show_culled_labels": false,
    "switch_2d_3d_declination": -70.0,
    "flat_label_rebuild_frame_delay": 30,
    "flat_label_rebuild_zoom_tolerance": 0.25,
    "flat_label_persistence_zoom_range": 2.1,
    "rebuild_flat_labels": true,
    "scale_2d": 0.5,
    "visibility_fraction_3d": 1.1,
    "max_label_curve_angle": 60.0,
    "max_label_curve_angle_range": 120.0,
    "hardcodes": {
      "3d_text_zoffset": 2.35,
      "3d_text_signheight": 5.0,
      "3d_text_hh": 0.8,
      "3d_text_hh_highway": 2.5,
      "arrow_width": 3,
      "line_segment_width": 25
    }
  },
  "cull": {
    "use_spatial_index": false,
    "culls_per_second": 20,
    "adds_per_second": 100,
    "cull_system_comment": "All of these (i.e., street_labels, landmark, are references to the annotation's immunity_group string. NOTE: Culls overrides coexists, so be careful ya'll!",
    "coexists_by_default": {
      "street_labels": false,
      "landmark": true
    },
    "coexist": {
      "vehicle": ["vehicle", "street_labels", "point_labels"],
      "landmark": ["landmark", "street_labels", "point_labels"]
    },
    "road_label_count": 1,
    "road_label_count comment": "parameter to determine the maximum number of duplicate road labels are allowed"
  },
  "sky": {
    "theta_steps": 10,
    "phi_steps": 36,
    "sunrise_sunset_turbidity": 4.0,
    "day_turbidity": 2.0,
    "night_turbidity": 2.4,
    "turbidity_per_sun_elevation": 5.0,
    "alpha_scale": 0.95,
    "lower": 0,
    "max_stars": 4000,
    "sun_moon_exaggeration": 4.0
  },
  "breadcrumb": {
    "record": false,
    "length_meters": 1000,
    "spacing": 0.25,
    "icon_size": 0.025,
    "texture": "breadcrumb.png",
    "rebuild_distance": 100000
  },
  "scalebar": {
    "font_bold": false,
    "font_italic": false,
    "font_face": "Arial",
    "font_size": 26,
    "render_size": 14,
    "text_color": "#001122ff",
    "outline_color": "#ffeeddaa",
    "horizontal_alignment": "right",
    "vertical_alignment": "bottom",
    "text_alignment": "right",
    "horizontal_margin": 10,
    "vertical_margin": 10,
    "text_margin": 7,
    "text_y": 11,
    "bar_width_maximum": 200,
    "bar_height": 10,
    "text_overall_space": 1.0
  })json"

    // The icon that stands for colliding traffic annotations: one style, not a
    // group of styles. Its repeated "font_halo_size" is harmless: the later one wins.
    R"json(,
  "traffic_annotation_group": {
    "comment": "This is for testing icon grouping.",
    "style": "super_group_icon",
    "icon_name": "group.png",
    "text": "",
    "priority": 21,
    "text_x": 20,
    "text_y": 20,
    "icon_x": 20,
    "icon_y": 0,
    "icon_w": 40,
    "icon_h": 40,
    "texcoord_left": 0,
    "texcoord_bottom": 0,
    "texcoord_right": 1,
    "texcoord_top": 1,
    "font_face": "Arial",
    "font_size": 26,
    "font_halo_size": 4,
    "render_size": 14,
    "text_color": "#000000ff",
    "outline_color": "#ffffff7f",
    "text_alignment": "center",
    "immunity_group": "traffic_annotation_group",
    "always_visible": false,
    "text_overall_space": 1.0
  })json"

    R"json(
}
)json";

// Counts the joined text of all the literals without the one terminating zero, as sizeof on the
// array sees a single string. It follows any edit of the document by itself, but must stay in the
// file that defines the array, since the size is unknown where only an extern declaration is
// visible. The schema's constructor takes just the pointer and relies on the terminating zero, so
// this length is for readers that need a byte count.
const unsigned configs_default_view_json_len = sizeof(configs_default_view_json) - 1;
