#include "RenderEngine/Config/KxMapDefaultViewConf.h"

// One JSON object of top-level groups. The text is put together from adjacent
// literals, one or more groups each, in document order: the settings groups
// below, with the style groups in their places between them (their order only
// matters for keys that occur twice, which stay inside one group).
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

    // Style groups "polygon" to "landmark" go here, each followed by a comma.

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
      "comment": "coverage: try not to leave blank spots in map",
      "comment": "ideal:    choose only the best tiles for a scene",
      "comment": "zooming_coverage_otherwise_ideal: use coverage when zooming, ideal when stopped for x number of frames",
      "comment": "overlay:  draw high res data on top of low res data",
      "comment": "stencil:  overlay algorithm without double drawing"
    },
    "render_data_blending": {
      "traffic_data_blend_rate": 2.0
    },
    "terrain": {
      "render_edges_behind_terrain": true,
      "render_textureless_terrain": "wireframe",
      "comment": "If the terrain hasn't received the corresponding texture (like satellite data), it can still be rendered.",
      "comment": "Options.  [none], [wireframe], [colormap]",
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

    // The style group "traffic_annotation_group" goes here, preceded by a comma.

    R"json(
}
)json";

const unsigned configs_default_view_json_len = sizeof(configs_default_view_json) - 1;
