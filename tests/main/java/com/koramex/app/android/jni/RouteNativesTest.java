package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.EngineSetup.SIZE;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;

/** The vehicle, route and turn-arrow natives on a real engine and view. */
public final class RouteNativesTest {
    static final int DISABLE_VEHICLE_SMOOTHING = 20;

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("RouteNativesTest")
            .check("vehicleFixesReachTheView", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                assertTrue(engine.SetBool(view, DISABLE_VEHICLE_SMOOTHING, true), "smoothing off");
                VelmaraJNI.LatLonHeight fix = new VelmaraJNI.LatLonHeight(52.5, 13.4, 35);
                engine.SetVehiclePosition(fix, 123.456789012, 10, new VelmaraJNI.LatLonHeight(52.6, 13.4, 0),
                    new VelmaraJNI.LatLonHeight(52.4, 13.4, 0));
                fix.degreeLatitude = 0;  // the engine queued a copy
                engine.Update(0);
                VelmaraJNI.EngineState state = state(engine, view);
                assertEquals((float) 123.456789012, state.vehicleHeading);
                assertEquals(52.5, Math.rint(state.vehicleLatitude * 1e6) / 1e6);

                engine.SetVehiclePosition(Double.NaN, 13.0, 10f, 5);
                engine.SetVehiclePosition(51.0, Double.POSITIVE_INFINITY, 10f, 5);
                engine.Update(0);
                assertEquals(state.vehicleLatitude, state(engine, view).vehicleLatitude);
                assertEquals(state.vehicleLongitude, state(engine, view).vehicleLongitude);

                engine.SetVehiclePosition(48.25, 11.5, 90f, 5);
                engine.Update(0);
                assertEquals(90f, state(engine, view).vehicleHeading);
                assertEquals(0L, engine.SetVehicleRangeRadius(0, 0));
                engine.SetGPSAccuracyAnimation(false, 0);
                engine.SetRoutePositionAheadOfVehicle("none", -1, -1, -1);
                engine.Update(0);
            })
            .check("routesFedThroughClientSupportAreShown", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine,
                    EngineSetup.conf(engine, "{\"view\":{\"default_lat\":10.0,\"default_lon\":-40.0}}"));
                KxMapClientSupportJNI routes = engine.GetClientSupport();
                routes.SetRouteNewRoute(view, "R", "default", "default");
                routes.SetRouteNewSegment();
                routes.SetRouteNewEdge();
                routes.SetRouteAddPoint(52.5, 13.25, 0);
                routes.SetRouteAddPoint(52.5, 13.5, 0);
                routes.SetRequestResult(1);
                engine.ReloadRoute(view, "R");
                engine.Update(0);
                VelmaraJNI.EngineState before = state(engine, view);

                assertTrue(engine.ShowRegionForRoutes(view, new String[] {"nope", "other"}, 0, 0, SIZE, SIZE),
                    "unknown names");
                for (int i = 0; i < 10; i++) {
                    engine.Update(0.1f);
                }
                VelmaraJNI.EngineState still = state(engine, view);
                assertEquals(before.latitude, still.latitude);
                assertEquals(before.longitude, still.longitude);

                assertTrue(engine.ShowRegionForRoutes(view, new String[] {"nope", "R"}, 0, 0, SIZE, SIZE), "R");
                EngineSetup.framesUntil(engine, "the camera over the route", () -> {
                    VelmaraJNI.EngineState now = state(engine, view);
                    return !now.animating && Math.abs(now.latitude - 52.5) < 0.05
                        && Math.abs(now.longitude - 13.375) < 0.05;
                });

                // Every queued route and turn-arrow native: true for the view, false for none.
                long unknown = view + 1000;
                for (long v : new long[] {view, unknown}) {
                    boolean[] results = {
                        engine.EnableRoute(v, "R"),
                        engine.DisableRoute(v, "R"),
                        engine.EnableAllRoutes(v),
                        engine.DiableAllRoutes(v),
                        engine.HighlightRoute(v, "R", 1),
                        engine.UnhighlightRoute(v),
                        engine.ReorderRoutes(v, new String[] {"R", "S"}),
                        engine.EnableTurnArrow(v, -1),
                        engine.EnableTurnArrow(v, "nope", 2),
                        engine.DisableTurnArrow(v, 0),
                        engine.DisableTurnArrow(v, "R", 0),
                        engine.DisableAllTurnArrows(v),
                    };
                    for (int i = 0; i < results.length; i++) {
                        assertEquals(v == view, results[i]);
                    }
                    engine.PanAlongRoute(v, "nope");
                    engine.ReloadRoute(v, "nope");
                }
                engine.EnableAllRoutes(view);
                engine.Update(0);
            })
            .check("defaultArrowParams", () -> {
                VelmaraJNI viewless = setup.engine();
                assertThrows(VelmaraException.class, () -> viewless.GetDefaultArrowParams(1, "default"));
                long view = EngineSetup.view(viewless, viewless.GetDefaultConfig());
                VelmaraJNI.KxMapArrowParams p = viewless.GetDefaultArrowParams(view, "no-such-style");
                byte[] colours = {p.outer_color_r, p.outer_color_g, p.outer_color_b, p.outer_color_a,
                    p.inner_color_r, p.inner_color_g, p.inner_color_b, p.inner_color_a};
                assertEquals(java.util.Arrays.toString(new byte[] {(byte) 128, 51, 51, -1, -1, -112, 0, -1}),
                    java.util.Arrays.toString(colours));
                assertEquals(4.0, p.length_backward);
                assertEquals(4.0, p.length_forward);
                assertTrue(p.detached_head && !p.stretch_right, "flags");
                // Width lists come from the style itself: the built-in one has 17 levels.
                assertEquals(0, p.outerWidths.length + p.innerWidths.length);
                VelmaraJNI.KxMapArrowParams builtIn = viewless.GetDefaultArrowParams(view, "default");
                assertEquals(17, builtIn.outerWidths.length);
                assertEquals(17, builtIn.innerWidths.length);
                assertEquals(6.75, builtIn.outerWidths[0]);
                assertEquals(1.275, builtIn.outerWidths[16]);
                assertEquals(2.325, builtIn.innerWidths[9]);
                assertEquals(0.0, builtIn.innerWidths[16]);

                // An unknown view answers from the lowest view, with the engine's warnings.
                long tinted = viewless.CreateView(EngineSetup.conf(viewless,
                    "{\"route_arrows\":{\"default\":{\"outer_color\":\"#010203ff\"}}}"), 0, 0, SIZE, SIZE,
                    EngineSetup.DPI, 1);
                assertEquals(2, (int) viewless.GetDefaultArrowParams(tinted, "default").outer_color_g);
                LogProbe.start();
                try {
                    assertEquals(51, (int) viewless.GetDefaultArrowParams(tinted + 1000, "default").outer_color_g);
                    assertTrue(java.util.Arrays.stream(LogProbe.lines())
                        .anyMatch(l -> l.text.contains("Getting arrow params from first valid view")), "warned");
                } finally {
                    LogProbe.stop();
                }
                LogProbe.start();
                try {
                    viewless.SetTopicLevel("VelmaraJNI", 3);
                    assertThrows(VelmaraException.class, () -> new VelmaraJNI().GetDefaultArrowParams(view, "x"));
                    assertTrue(LogProbe.linesWithTag("Koramex Velmara").stream()
                        .anyMatch(l -> l.priority == LogProbe.PRIORITY_INFO && l.text.equals(
                            "LogLevel_Info(VelmaraJNI): Invalid engine pointer in GetDefaultArrowParams()\n")),
                        "logged");
                } finally {
                    viewless.SetTopicLevel("VelmaraJNI", 2);
                    LogProbe.stop();
                }
            })
            .check("refusals", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.LatLonHeight here = new VelmaraJNI.LatLonHeight(1, 2, 3);
                TestRun.Check[] refused = {
                    () -> engine.ReorderRoutes(view, new String[] {"R", null}),
                    () -> engine.ReorderRoutes(view, null),
                    () -> engine.ShowRegionForRoutes(view, new String[] {null}, 0, 0, SIZE, SIZE),
                    () -> engine.EnableRoute(view, null),
                    () -> engine.EnableTurnArrow(view, null, 0),
                    () -> engine.GetDefaultArrowParams(view, null),
                    () -> engine.SetRoutePositionAheadOfVehicle(null, 0, 0, 0),
                    () -> engine.SetVehiclePosition(here, 0, 0, null, here),
                    () -> new VelmaraJNI().SetVehiclePosition(1, 2, 3f, 4),
                    () -> new VelmaraJNI().EnableAllRoutes(view),
                };
                for (int i = 0; i < refused.length; i++) {
                    VelmaraException e = assertThrows(VelmaraException.class, refused[i]);
                    assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "case " + i + " says why");
                }
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    static VelmaraJNI.EngineState state(VelmaraJNI engine, long view) {
        Object[] out = new Object[1];
        assertTrue(engine.GetViewState(view, out), "state");
        return (VelmaraJNI.EngineState) out[0];
    }
}
