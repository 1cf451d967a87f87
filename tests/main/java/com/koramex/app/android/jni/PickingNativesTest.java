package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.nio.charset.StandardCharsets;
import java.util.Arrays;

/** Annotation switches, layers, bloom and picking on a real engine. */
public final class PickingNativesTest {
    /** A record of the default style with the type, style and layer. */
    static VelmaraJNI.KxMapAnnotationParams record(VelmaraJNI engine, long view, int type, String style, int layer) {
        VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
        p.annotationType = type;
        p.style = style;
        p.layer = layer;
        return p;
    }

    /** A 2D icon at (10, 20), 32 x 16, showing the red graphic. */
    static long redIcon(VelmaraJNI engine, long view, long graphic, long pickableId) {
        VelmaraJNI.KxMapAnnotationParams p = record(engine, view, 4, "billboard_icon", 9);
        p.icon_x = 10;
        p.icon_y = 20;
        p.icon_w = 32;
        p.icon_h = 16;
        return engine.CreateAnnotation(view, p, graphic, pickableId);
    }

    /** A 16 px sprite of the graphic on layer 3 centred at the pixel (x, y from the top). */
    static long pin(VelmaraJNI engine, long view, long graphic, long pickableId, int x, int y) {
        VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "poi_annotations.default", 0);
        p.annotationType = 2;
        p.layer = 3;
        p.icon_x = 8;
        p.icon_y = 8;
        p.icon_w = 16;
        p.icon_h = 16;
        VelmaraJNI.LatLonHeight place = new VelmaraJNI.LatLonHeight();
        assertTrue(engine.GetLatLon(view, x, y, place), "ground under the pin");
        p.degreeLatitude = place.degreeLatitude;
        p.degreeLongitude = place.degreeLongitude;
        long handle = engine.CreateAnnotation(view, p, graphic, pickableId);
        assertTrue(handle != 0, "the pin " + pickableId);
        return handle;
    }

    /** A 16 px vehicle of one super group on the layer, with the pickable id, centred at the pixel. */
    static long vehicle(VelmaraJNI engine, long view, long graphic, long pickableId, int layer, int x, int y) {
        VelmaraJNI.KxMapAnnotationParams p =
            engine.GetDefaultAnnotationParams(view, "traffic_annotation.test_group_annotation", 0);
        p.annotationType = 2;
        p.layer = layer;
        p.icon_x = 8;
        p.icon_y = 8;
        p.icon_w = 16;
        p.icon_h = 16;
        VelmaraJNI.LatLonHeight place = new VelmaraJNI.LatLonHeight();
        assertTrue(engine.GetLatLon(view, x, y, place), "ground under the vehicle");
        p.degreeLatitude = place.degreeLatitude;
        p.degreeLongitude = place.degreeLongitude;
        long handle = engine.CreateAnnotation(view, p, graphic, pickableId);
        assertTrue(handle != 0, "the vehicle " + pickableId);
        return handle;
    }

    /** The group icon a tap at the pixel finds, or null. */
    static VelmaraJNI.AnnotationSearchResult.GroupPickable groupAt(VelmaraJNI engine, long view, int x, int y) {
        for (VelmaraJNI.AnnotationSearchResult r : engine.GetNearest(view, x, y, 0)) {
            if (r.pickable.isGroup()) {
                return (VelmaraJNI.AnnotationSearchResult.GroupPickable) r.pickable;
            }
        }
        return null;
    }

    /** Whether a tap at the pixel finds the pin of the id on layer 3. */
    static boolean found(VelmaraJNI engine, long view, int x, int y, long pickableId) {
        for (VelmaraJNI.AnnotationSearchResult r : engine.GetNearest(view, x, y, 0)) {
            if (r.layer == 3 && r.pickable != null && r.pickable.id == pickableId) {
                return true;
            }
        }
        return false;
    }

    static int countOf(VelmaraJNI.AnnotationSearchResult[] results, Class<?> type, long id) {
        int n = 0;
        for (VelmaraJNI.AnnotationSearchResult r : results) {
            if (r.pickable.getClass() == type && r.pickable.id == id) {
                n++;
            }
        }
        return n;
    }

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("PickingNativesTest")
            .check("theTileAndTheGroundAreAlwaysThere", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                assertEquals(0, engine.GetNearest(view + 3, 32, 32, 5).length);
                VelmaraJNI.AnnotationSearchResult[] results = engine.GetNearest(view, 32, 40, 5);
                assertEquals(1, countOf(results, VelmaraJNI.AnnotationSearchResult.IPickable.class, 0));
                VelmaraJNI.LatLonHeight ground = new VelmaraJNI.LatLonHeight();
                assertTrue(engine.GetLatLon(view, 32, 40, ground), "ground");
                boolean found = false;
                for (VelmaraJNI.AnnotationSearchResult r : results) {
                    if (r.pickable instanceof VelmaraJNI.AnnotationSearchResult.LatLonPickable) {
                        VelmaraJNI.AnnotationSearchResult.LatLonPickable p =
                            (VelmaraJNI.AnnotationSearchResult.LatLonPickable) r.pickable;
                        assertEquals(0L, p.id);
                        assertEquals(0f, r.distance);
                        assertEquals(-1, r.layer);
                        assertEquals(ground.degreeLatitude, p.latitude);
                        assertEquals(ground.degreeLongitude, p.longitude);
                        found = true;
                    }
                }
                assertTrue(found, "the ground point");
            })
            .check("annotationsUnderOneTouchWithTheirFullIds", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long graphic = engine.AddAnnotationGraphic(AnnotationNativesTest.red16(), 16, 16);
                long wide = 0x7edcba9876543210L;
                long first = redIcon(engine, view, graphic, wide);
                for (int i = 1; i < 300; i++) {
                    assertEquals(first + i, redIcon(engine, view, graphic, i));
                }
                // A touch finds an icon once it is drawn, its graphic loaded.
                EngineSetup.framesUntil(engine, "the icons drawn",
                    () -> Arrays.stream(engine.GetNearest(view, 20, 25, 1)).anyMatch(r -> r.annotation != 0));
                VelmaraJNI.AnnotationSearchResult[] results = engine.GetNearest(view, 20, 25, 1);
                int annotations = 0;
                for (VelmaraJNI.AnnotationSearchResult r : results) {
                    if (r.annotation != 0) {
                        annotations++;
                        assertEquals(9, r.layer);
                        assertEquals(0f, r.distance);
                    }
                    if (r.annotation == first) {
                        assertEquals(wide, r.pickable.id);
                    }
                }
                assertEquals(300, annotations);
            })
            .check("switchesByHandleAndById", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long a = engine.CreateAnnotation(view, record(engine, view, 2, "billboard_icon", 5), 0, 77);
                assertTrue(engine.HideAnnotation(a) && engine.DisableAnnotation(a) && engine.EnableAnnotation(a)
                    && engine.UnhideAnnotation(a), "a new handle switches at once");
                for (long unknown : new long[] {0, a + 100}) {
                    assertTrue(!engine.EnableAnnotation(unknown) && !engine.DisableAnnotation(unknown)
                        && !engine.HideAnnotation(unknown) && !engine.UnhideAnnotation(unknown), "no " + unknown);
                }
                assertTrue(engine.EnableAnnotation(view, 77) && engine.DisableAnnotation(view, 4242)
                    && engine.HideAnnotation(view, -1L) && engine.UnhideAnnotation(view, 77), "by id");
                assertTrue(!engine.EnableAnnotation(view + 1, 77) && !engine.HideAnnotation(view + 1, 77), "no view");
                assertTrue(engine.EnableAnnotationLayer(view, 5) && engine.DisableAnnotationLayer(view, 500), "layers");
                assertTrue(!engine.EnableAnnotationLayer(view + 1, 5), "layer of no view");
                assertTrue(engine.EnableAnnotationByGroup(view, "shields")
                    && engine.DisableAnnotationByGroup(view, "nobody"), "groups");
                assertThrows(VelmaraException.class, () -> engine.EnableAnnotationByGroup(view, null));
                engine.SetAnnotationLocation(a, 48.1, 11.5, 0);
                engine.SetAnnotationLocation(0, 48.1, 11.5, 0);
                assertTrue(engine.RemoveAnnotation(view, a + 100), "removal of nothing is still queued");
                assertTrue(!engine.RemoveAnnotation(view + 1, a), "no view");
                engine.ClearAnnotationLayer(view, 5);
                engine.ClearAnnotationLayer(view + 1, 5);
                assertTrue(engine.EnableAnnotation(a), "cleared at the next update");
                engine.Update(0);
                assertTrue(!engine.EnableAnnotation(a), "cleared");
                VelmaraJNI none = new VelmaraJNI();
                assertThrows(VelmaraException.class, () -> none.SetAnnotationLocation(1, 0, 0, 0));
                assertThrows(VelmaraException.class, () -> none.ClearAnnotationLayer(1, 5));
            })
            .check("bloomFansOutInArrayOrder", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long[] screen = new long[3];
                for (int i = 0; i < 3; i++) {
                    screen[i] = engine.CreateAnnotation(view, record(engine, view, 5, "screen_icon", -1), 0, i);
                    assertTrue(screen[i] != 0, "screen annotation " + i);
                }
                engine.Update(0);
                assertTrue(engine.Bloom(view, new long[] {screen[2], screen[0], screen[1]}, 40), "bloom");
                engine.Update(0);
                assertEquals("1/3", AnnotationProbe.bloom(engine, screen[0]));
                assertEquals("2/3", AnnotationProbe.bloom(engine, screen[1]));
                assertEquals("0/3", AnnotationProbe.bloom(engine, screen[2]));
                assertTrue(engine.Shrivel(view, screen), "shrivel");
                engine.Update(0);
                LogProbe.start();
                try {
                    assertTrue(engine.Bloom(view, new long[] {screen[1], 99}, 40), "bloom with a stranger");
                    assertTrue(LogProbe.captured("Bloom: bad annotation IDs"), "the stranger is logged");
                    engine.Update(0);
                    assertEquals("0/1", AnnotationProbe.bloom(engine, screen[1]));
                    assertTrue(engine.Bloom(view, new long[0], 40), "an empty bloom");
                    assertTrue(LogProbe.captured("Bloom: empty annotations list"), "logged");
                } finally {
                    LogProbe.stop();
                }
                assertTrue(!engine.Bloom(view + 1, screen, 40) && !engine.Shrivel(view + 1, screen), "no view");
                assertThrows(VelmaraException.class, () -> engine.Bloom(view, null, 40));
                assertThrows(VelmaraException.class, () -> engine.Shrivel(view, null));
            })
            .check("trafficRecordsParseTheirTypeAndKeepTheirTexts", () -> {
                Object[][] cases = {
                    {"12", 12}, {"x", 0}, {"  -7 lanes", -7}, {"", 0}, {"99999999999999999999", Integer.MAX_VALUE},
                    {"-99999999999999999999", Integer.MIN_VALUE}, {"2147483647", Integer.MAX_VALUE},
                };
                for (Object[] c : cases) {
                    VelmaraJNI.AnnotationSearchResult.TrafficPickable p =
                        (VelmaraJNI.AnnotationSearchResult.TrafficPickable) AnnotationProbe.trafficPickable(2, true,
                            ((String) c[0]).getBytes(StandardCharsets.UTF_8),
                            "Stau \uD83D\uDE97".getBytes(StandardCharsets.UTF_8), -5);
                    assertEquals(c[1], p.incidentType);
                    assertEquals("Stau \uD83D\uDE97", p.message);
                    assertEquals(2, p.severity);
                    assertTrue(p.laneClosed, "lane closed");
                    assertEquals(-5L, p.id);
                    assertEquals("First St", p.firstCrossStreet);
                }
                VelmaraJNI.AnnotationSearchResult.TrafficPickable broken =
                    (VelmaraJNI.AnnotationSearchResult.TrafficPickable) AnnotationProbe.trafficPickable(0, false,
                        new byte[] {'1'}, new byte[] {'a', (byte) 0xff, 'b'}, 1);
                assertEquals("a\uFFFDb", broken.message);
            })
            .check("pickingFromAnotherThreadWhileFramesRun", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long graphic = engine.AddAnnotationGraphic(AnnotationNativesTest.red16(), 16, 16);
                engine.Update(0);
                EngineSetup.whileFramesRun(engine, () -> {
                    for (int i = 0; i < 200; i++) {
                        long a = redIcon(engine, view, graphic, i);
                        assertTrue(engine.GetNearest(view, 20, 25, 1).length >= 1, "results");
                        if (i % 3 == 0) {
                            engine.RemoveAnnotation(view, a);
                        }
                    }
                });
            })
            .check("aRemovedPinAndAClearedLayerAreFoundNoMore", () -> {
                VelmaraJNI engine = setup.engine();
                // The town without its labels and incidents, and no re-tests: what leaves the
                // picture must leave a tap's answers without one.
                long view = EngineSetup.view(engine, EngineSetup.conf(engine, "{\"view\":{\"defaults\":{"
                    + "\"show_sky\":false,\"show_2d_text\":false,\"show_3d_text\":false,"
                    + "\"show_traffic_incidents\":false}},\"cull\":{\"culls_per_second\":0}}"));
                double[] centre = EngineLifecycleTest.townCentre();
                assertTrue(engine.SetTransitionTime(view, 0), "no camera flight");
                engine.LookAt(view, centre[0], centre[1], 0);
                engine.UpdateAndRenderAndBuild(1.0f / 30);
                long graphic = engine.AddAnnotationGraphic(AnnotationNativesTest.red16(), 16, 16);
                long removed = pin(engine, view, graphic, 21, 16, 16);
                pin(engine, view, graphic, 22, 48, 48);
                EngineSetup.framesUntil(engine, "both pins found by taps",
                    () -> found(engine, view, 16, 16, 21) && found(engine, view, 48, 48, 22));
                assertTrue(engine.RemoveAnnotation(view, removed), "removal queued");
                engine.UpdateAndRenderAndBuild(1.0f / 30);
                assertTrue(!found(engine, view, 16, 16, 21), "a frame after its removal a tap finds the pin");
                assertTrue(found(engine, view, 48, 48, 22), "the other pin stays");
                engine.ClearAnnotationLayer(view, 3);
                engine.UpdateAndRenderAndBuild(1.0f / 30);
                assertTrue(!found(engine, view, 48, 48, 22), "a frame after its layer was cleared a tap finds the pin");
            })
            .check("aTapOnAGroupIconNamesItsMembersAndTheirLayers", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, EngineSetup.conf(engine, "{\"view\":{\"defaults\":{"
                    + "\"show_sky\":false,\"show_2d_text\":false,\"show_traffic_incidents\":false}}}"));
                double[] centre = EngineLifecycleTest.townCentre();
                assertTrue(engine.SetTransitionTime(view, 0), "no camera flight");
                assertTrue(engine.SetRenderingMode(view, 4), "2-D north up");
                engine.LookAt(view, centre[0], centre[1], 0);
                engine.UpdateAndRenderAndBuild(1.0f / 30);
                long graphic = engine.AddAnnotationGraphic(AnnotationNativesTest.red16(), 16, 16);
                // Parked 8 px apart: one group icon stands for both.
                vehicle(engine, view, graphic, 1001, 3, 24, 32);
                vehicle(engine, view, graphic, 1002, 5, 32, 32);
                EngineSetup.framesUntil(engine, "a group icon found by a tap", () -> {
                    VelmaraJNI.AnnotationSearchResult.GroupPickable g = groupAt(engine, view, 24, 32);
                    return g != null && g.memberIds.length == 2;
                });
                for (int x : new int[] {24, 32}) {
                    VelmaraJNI.AnnotationSearchResult.GroupPickable group = groupAt(engine, view, x, 32);
                    assertTrue(group != null, "a tap at " + x + " finds the group icon");
                    assertEquals(0L, group.id);
                    assertEquals("[1001, 1002]", Arrays.toString(group.memberIds));
                    assertEquals("[3, 5]", Arrays.toString(group.memberLayers));
                }
                for (VelmaraJNI.AnnotationSearchResult r : engine.GetNearest(view, 24, 32, 0)) {
                    assertTrue(r.pickable.isGroup() == (r.pickable instanceof
                        VelmaraJNI.AnnotationSearchResult.GroupPickable), "only a group says it is one");
                }
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }
}
