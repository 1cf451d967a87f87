package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.EngineSetup.SIZE;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.TestRun;

/** Touch, camera modes, camera moves and the pixel conversions on a real engine. */
public final class CameraNativesTest {
    /** A camera that looks almost level, so that the top rows show the sky. */
    static final String LEVEL_CAMERA;

    static {
        StringBuilder declinations = new StringBuilder();
        for (int i = 0; i < 17; i++) {
            declinations.append(i == 0 ? "" : ",").append("-1.0");
        }
        LEVEL_CAMERA = "{\"view\":{\"default_declination_3d\":[" + declinations + "]}}";
    }

    static VelmaraJNI.EngineState state(VelmaraJNI engine, long view) {
        Object[] out = new Object[1];
        assertTrue(engine.GetViewState(view, out), "state of view " + view);
        return (VelmaraJNI.EngineState) out[0];
    }

    static void assertNear(double expected, double actual, double tolerance, String what) {
        assertTrue(Math.abs(expected - actual) <= tolerance, what + ": expected " + expected + " but was " + actual);
    }

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("CameraNativesTest")
            .check("modeSettersAreQueuedUntilTheNextUpdate", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                assertEquals(1, engine.GetRenderingMode(view));
                assertTrue(engine.SetRenderingMode(view, 4), "queued");
                assertEquals(1, engine.GetRenderingMode(view));
                // The high 32 bits of a view handle are not part of the id.
                long sameView = view | (0x7fL << 32);
                assertTrue(engine.SetInteractionMode(sameView, 3), "queued through the high bits");
                assertTrue(engine.SetMultiTouchMode(sameView, 4 | 8), "multi-touch");
                engine.SetOrientation(sameView, 3);
                assertEquals(1, engine.GetInteractionMode(view));
                engine.Update(0);
                assertEquals(4, engine.GetRenderingMode(view));
                assertEquals(3, engine.GetInteractionMode(sameView));
                assertEquals(12, engine.GetMultiTouchMode(view));
                assertEquals(3, engine.GetOrientation(view));
                assertEquals(4, state(engine, view).renderingMode);
            })
            .check("anUnknownViewAnswersWithoutAnException", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig()) + 50;
                double[] lat = {7};
                double[] lon = {8};
                float[] zoom = {9};
                VelmaraJNI.LatLonHeight position = new VelmaraJNI.LatLonHeight(1, 2, 3);
                VelmaraJNI.ScreenPoint point = new VelmaraJNI.ScreenPoint(4, 5);
                boolean[] results = {
                    engine.HandleTouchEvent(view, 0, 0, 1, 1, 0),
                    engine.HandleMultiTouchEvent(view, 0, 0, point, point),
                    engine.SetTransitionTime(view, 1), engine.SetInteractionMode(view, 1),
                    engine.SetMultiTouchMode(view, 1), engine.SetRenderingMode(view, 1), engine.LookAt(view, 1, 2, 3),
                    engine.SetZoomLevel(view, 4), engine.SetZoomLevel(view, 4, 1, 1, lat, lon),
                    engine.BeginSmoothZoomIn(view), engine.BeginSmoothZoomOut(view), engine.EndSmoothZoom(view),
                    engine.ShowRegion(view, 1, 1, 2, 2, 0, 0, SIZE, SIZE),
                    engine.CalcRegion(view, 1, 1, 2, 2, 0, 0, SIZE, SIZE, zoom, lat, lon, true),
                    engine.GetLatLon(view, 1, 1, position), engine.WorldToViewport(view, position, point),
                };
                for (int i = 0; i < results.length; i++) {
                    assertTrue(!results[i], "call " + i + " is false");
                }
                engine.SetOrientation(view, 1);
                assertEquals(-1, engine.GetInteractionMode(view));
                assertEquals(-1, engine.GetMultiTouchMode(view));
                assertEquals(-1, engine.GetRenderingMode(view));
                assertEquals(-1, engine.GetOrientation(view));
                assertEquals(0f, engine.GetZoomLevel(view));
                assertEquals(7.0, lat[0]);
                assertEquals(9f, zoom[0]);
                assertEquals(1.0, position.degreeLatitude);
                assertEquals(4f, point.x);
            })
            .check("aPinchReachesTheCameraWithBothPoints", () -> {
                float[] zooms = new float[2];
                for (int spread = 0; spread < 2; spread++) {
                    VelmaraJNI engine = setup.engine();
                    long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                    engine.Update(0);
                    assertTrue(engine.SetTransitionTime(view, 0), "no animation");
                    VelmaraJNI.ScreenPoint left = new VelmaraJNI.ScreenPoint(24, 32);
                    VelmaraJNI.ScreenPoint right = new VelmaraJNI.ScreenPoint(40, 32);
                    assertTrue(engine.HandleMultiTouchEvent(view, 0, 0, left, right), "begin");
                    // The points may be reused at once: the engine copied them.
                    left.x = spread == 1 ? 4 : 24;
                    right.x = spread == 1 ? 60 : 40;
                    assertTrue(engine.HandleMultiTouchEvent(view, 16, 1, left, right), "move");
                    assertTrue(engine.HandleMultiTouchEvent(view, 32, 2, left, right), "end");
                    engine.Update(0.01f);
                    engine.Update(0.01f);
                    zooms[spread] = state(engine, view).zoom;
                }
                assertTrue(zooms[1] < zooms[0], "spreading fingers zoom in: " + zooms[1] + " < " + zooms[0]);
            })
            .check("aLiftWithoutItsTouchMovesNothing", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                VelmaraJNI.EngineState before = state(engine, view);
                // A tap, then a lift far away whose finger went down elsewhere.
                assertTrue(engine.HandleTouchEvent(view, 1000, 0, 8, 40, 0), "tap");
                assertTrue(engine.HandleTouchEvent(view, 1016, 2, 8, 40, 0), "lift");
                engine.Update(0.016f);
                assertTrue(engine.HandleTouchEvent(view, 1032, 2, 56, 60, 0), "a lift from elsewhere");
                for (int i = 0; i < 100; i++) {
                    engine.Update(0.016f);
                }
                VelmaraJNI.EngineState after = state(engine, view);
                assertEquals(before.latitude, after.latitude);
                assertEquals(before.longitude, after.longitude);
                // A drag of its own moves the map.
                assertTrue(engine.HandleTouchEvent(view, 3000, 0, 8, 40, 0), "touch");
                assertTrue(engine.HandleTouchEvent(view, 3016, 1, 56, 40, 0), "drag");
                engine.Update(0.016f);
                assertTrue(engine.HandleTouchEvent(view, 3032, 2, 56, 40, 0), "lift");
                engine.Update(0.016f);
                assertTrue(state(engine, view).longitude < before.longitude, "dragged east, looks west");
            })
            .check("aCancelEndsTheGestureAndUnknownCodesAreRefused", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                assertTrue(engine.SetTransitionTime(view, 0), "no animation");
                VelmaraJNI.ScreenPoint point = new VelmaraJNI.ScreenPoint(8, 40);
                for (int code : new int[] {4, 7, -1}) {
                    assertTrue(!engine.HandleTouchEvent(view, 1000, code, 8, 40, 0), "code " + code + " is refused");
                    assertTrue(!engine.HandleMultiTouchEvent(view, 1000, code, point, point),
                               "code " + code + " is refused for a pair");
                }
                // A drag the system takes back: the map is no longer held, so a zoom lands at once.
                assertTrue(engine.HandleTouchEvent(view, 2000, 0, 8, 40, 0), "touch");
                assertTrue(engine.HandleTouchEvent(view, 2016, 1, 56, 40, 0), "drag");
                engine.Update(0.016f);
                assertTrue(engine.HandleTouchEvent(view, 2032, 3, 56, 40, 0), "cancel");
                assertTrue(engine.SetZoomLevel(view, 5), "zoom");
                engine.Update(0.016f);
                engine.Update(0.016f);
                assertNear(5, state(engine, view).zoom, 1e-4, "zoom after the cancel");
            })
            .check("transitionTimesNotAboveZeroMoveTheCameraAtOnce", () -> {
                for (float time : new float[] {0f, -1f, 2f}) {
                    VelmaraJNI engine = setup.engine();
                    long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                    engine.Update(0);
                    assertTrue(engine.SetTransitionTime(view, time), "set " + time);
                    assertTrue(engine.SetRenderingMode(view, 4), "straight down");
                    assertTrue(engine.LookAt(view, 10, 20, 0), "look at");
                    engine.Update(0.01f);
                    VelmaraJNI.EngineState s = state(engine, view);
                    boolean arrived = Math.abs(s.latitude - 10) < 0.01 && Math.abs(s.longitude - 20) < 0.01;
                    assertEquals(time <= 0, arrived);
                }
            })
            .check("groundPointsAndTheirPixels", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                VelmaraJNI.LatLonHeight topLeft = new VelmaraJNI.LatLonHeight(0, 0, 99);
                assertTrue(engine.GetLatLon(view, 0, 0, topLeft), "ground under the top-left pixel");
                assertEquals(0.0, topLeft.meterHeight);
                VelmaraJNI.ScreenPoint pixel = new VelmaraJNI.ScreenPoint(-1, -1);
                assertTrue(engine.WorldToViewport(view, topLeft, pixel), "its pixel");
                assertNear(0, pixel.x, 0.5, "x from the left edge");
                assertNear(SIZE, pixel.y, 0.5, "y from the bottom edge");

                VelmaraJNI level = setup.engine();
                long levelView = EngineSetup.view(level, EngineSetup.conf(level, LEVEL_CAMERA));
                level.Update(0);
                VelmaraJNI.LatLonHeight sky = new VelmaraJNI.LatLonHeight(1, 2, 3);
                assertTrue(!level.GetLatLon(levelView, SIZE / 2, 0, sky), "above the horizon");
                assertEquals(1.0, sky.degreeLatitude);
                assertEquals(3.0, sky.meterHeight);
                assertTrue(level.GetLatLon(levelView, SIZE / 2, SIZE - 1, sky), "below the horizon");
            })
            .check("calcRegionWritesItsArraysAndMovesNothing", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                VelmaraJNI.EngineState before = state(engine, view);
                float[] zoom = {-100};
                double[] lat = {-100};
                double[] lon = {-100};
                assertTrue(engine.CalcRegion(view, 37.40, -122.02, 37.38, -121.99, 0, 0, SIZE, SIZE, zoom, lat, lon,
                    false), "calc");
                assertNear(37.39, lat[0], 0.01, "latitude");
                assertNear(-122.005, lon[0], 0.01, "longitude");
                assertTrue(zoom[0] > -3 && zoom[0] < 20, "zoom " + zoom[0]);
                engine.Update(0.1f);
                VelmaraJNI.EngineState after = state(engine, view);
                assertEquals(before.latitude, after.latitude);
                assertEquals(before.zoom, after.zoom);
            })
            .check("showRegionIgnoresTheOrderOfTheCorners", () -> {
                double[][] results = new double[2][];
                for (int i = 0; i < 2; i++) {
                    VelmaraJNI engine = setup.engine();
                    long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                    engine.Update(0);
                    assertTrue(engine.SetTransitionTime(view, 0), "no animation");
                    boolean shown = i == 0 ? engine.ShowRegion(view, 48.2, 11.5, 48.1, 11.6, 0, 0, SIZE, SIZE)
                                           : engine.ShowRegion(view, 48.1, 11.6, 48.2, 11.5, 0, 0, SIZE, SIZE);
                    assertTrue(shown, "queued");
                    engine.Update(0.01f);
                    engine.Update(0.01f);
                    VelmaraJNI.EngineState s = state(engine, view);
                    results[i] = new double[] {s.latitude, s.longitude, s.zoom};
                }
                assertNear(48.15, results[0][0], 0.1, "moved to the box");
                for (int k = 0; k < 3; k++) {
                    assertEquals(results[0][k], results[1][k]);
                }
            })
            .check("emptyOutArraysAreRefusedBeforeAnythingIsWritten", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                float zoomBefore = engine.GetZoomLevel(view);
                double[] one = {5};
                TestRun.Check[] refused = {
                    () -> engine.SetZoomLevel(view, 9, 10, 10, new double[0], one),
                    () -> engine.SetZoomLevel(view, 9, 10, 10, one, new double[0]),
                    () -> engine.CalcRegion(view, 1, 1, 2, 2, 0, 0, SIZE, SIZE, new float[0], one, one, true),
                    () -> engine.CalcRegion(view, 1, 1, 2, 2, 0, 0, SIZE, SIZE, new float[1], one, new double[0],
                        true),
                    () -> engine.SetZoomLevel(view, 9, 10, 10, null, one),
                    () -> engine.GetLatLon(view, 1, 1, null),
                    () -> engine.WorldToViewport(view, null, new VelmaraJNI.ScreenPoint()),
                    () -> engine.HandleMultiTouchEvent(view, 0, 0, null, new VelmaraJNI.ScreenPoint()),
                };
                for (int i = 0; i < refused.length; i++) {
                    assertThrows(VelmaraException.class, refused[i]);
                }
                assertEquals(5.0, one[0]);
                engine.Update(0.1f);
                assertEquals(zoomBefore, engine.GetZoomLevel(view));
            })
            .check("pixelZoomWritesTheNewLookAtPoint", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                double[] lat = {0};
                double[] lon = {0};
                assertTrue(engine.SetZoomLevel(view, 2, SIZE / 2, SIZE / 2, lat, lon), "zoom at the centre");
                assertNear(37.386, lat[0], 0.05, "latitude");
                assertNear(-122.005, lon[0], 0.05, "longitude");
            })
            .check("atOnceCallsFromAnotherThreadWhileFramesRun", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                EngineSetup.whileFramesRun(engine, () -> {
                    for (int i = 0; i < 300; i++) {
                        double[] lat = {0};
                        double[] lon = {0};
                        float[] zoom = {0};
                        VelmaraJNI.LatLonHeight position = new VelmaraJNI.LatLonHeight();
                        assertTrue(engine.SetZoomLevel(view, 3 + (i % 3), SIZE / 2, SIZE / 2, lat, lon), "zoom");
                        assertTrue(engine.CalcRegion(view, 37.4, -122.1, 37.3, -121.9, 0, 0, SIZE, SIZE, zoom,
                            lat, lon, i % 2 == 0), "calc");
                        if (engine.GetLatLon(view, i % SIZE, SIZE - 1, position)) {
                            assertTrue(engine.WorldToViewport(view, position, new VelmaraJNI.ScreenPoint()),
                                "pixel");
                        }
                        engine.HandleTouchEvent(view, i, i % 3, i % SIZE, SIZE / 2, 0);
                    }
                });
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }
}
