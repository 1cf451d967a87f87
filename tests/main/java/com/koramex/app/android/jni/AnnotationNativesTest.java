package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.lang.reflect.Field;

/** Annotation records, annotations, billboards and graphics on a real engine. */
public final class AnnotationNativesTest {
    /** An entry of UpdateAnnotation. */
    static final class Update {
        long pickableId;
        VelmaraJNI.KxMapAnnotationParams param;

        Update(long pickableId, VelmaraJNI.KxMapAnnotationParams param) {
            this.pickableId = pickableId;
            this.param = param;
        }
    }

    /** 16 x 16 opaque red RGBA pixels. */
    static byte[] red16() {
        byte[] pixels = new byte[16 * 16 * 4];
        for (int i = 0; i < pixels.length; i += 4) {
            pixels[i] = (byte) 255;
            pixels[i + 3] = (byte) 255;
        }
        return pixels;
    }

    /** Every field of the record a host may set, with values no style has. */
    static VelmaraJNI.KxMapAnnotationParams filled(VelmaraJNI.KxMapAnnotationParams r) {
        r.immunity_group = "poi_annotations";
        r.degreeLatitude = 48.1;
        r.degreeLongitude = 11.5;
        r.meterHeight = 7;
        r.text = "Hi";
        r.layer = 12;
        r.priorityBias = 3;
        r.alwaysVisible = true;
        r.rotation = 45;
        r.style = "screen_icon";
        r.icon_name = "pin.png";
        r.text_x = 3;
        r.text_y = 4;
        r.icon_x = 5;
        r.icon_y = 6;
        r.icon_w = 7;
        r.icon_h = 8;
        r.textColorRed = (byte) 200;
        r.textColorBlue = 30;
        r.textColorGreen = 20;
        r.textColorAlpha = (byte) 255;
        r.outlineColorRed = 1;
        r.outlineColorBlue = 3;
        r.outlineColorGreen = 2;
        r.outlineColorAlpha = (byte) 128;
        r.texcoord_left = 0.125;
        r.texcoord_bottom = 0.25;
        r.texcoord_right = 0.875;
        r.texcoord_top = 0.75;
        r.animation_time = 0.25;
        r.annotationType = 3;
        return r;
    }

    static void assertSameFields(Object expected, Object actual) throws IllegalAccessException {
        for (Field field : expected.getClass().getFields()) {
            assertTrue(java.util.Objects.equals(field.get(expected), field.get(actual)),
                field.getName() + ": expected " + field.get(expected) + " but was " + field.get(actual));
        }
    }

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("AnnotationNativesTest")
            .check("defaultRecordsHoldTheStyle", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                for (int zoom : new int[] {7, 0}) {
                    VelmaraJNI.KxMapAnnotationParams p =
                        engine.GetDefaultAnnotationParams(view, "annotations.default", zoom);
                    assertEquals("billboard_icon", p.style);
                    assertEquals("USA_1.png", p.icon_name);
                    assertEquals("shields", p.immunity_group);
                    assertEquals("annotations.default", p.styleKey);
                    assertEquals(0.0, p.texcoord_left);
                    assertEquals(0.0, p.texcoord_bottom);
                    assertEquals(1.0, p.texcoord_right);
                    assertEquals(1.0, p.texcoord_top);
                    assertEquals(0.5, p.animation_time);
                    assertEquals(-1, p.layer);
                    assertEquals(2, p.annotationType);
                    assertEquals("", p.text);
                    assertEquals((byte) -1, p.textColorRed);
                }
                VelmaraJNI.KxMapBillboardParams b = engine.GetDefaultBillboardParams(view, "billboard_labels.default");
                assertEquals(1.5, b.cull_bounds_scale);
                assertEquals(0.2, b.icon_border_w);
                assertEquals("billboard_label", b.style);
            })
            .check("recordsCrossBothWaysFieldByField", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.KxMapAnnotationParams sent =
                    filled(engine.GetDefaultAnnotationParams(view, "annotations.default", 0));
                VelmaraJNI.KxMapAnnotationParams back =
                    (VelmaraJNI.KxMapAnnotationParams) AnnotationProbe.roundTrip(engine, view, sent);
                assertSameFields(sent, back);
                assertEquals((byte) -56, back.textColorRed);

                VelmaraJNI.KxMapBillboardParams label = (VelmaraJNI.KxMapBillboardParams)
                    filled(engine.GetDefaultBillboardParams(view, "billboard_labels.default"));
                label.cull_bounds_scale = 2.5;
                label.icon_border_w = 0.375;
                assertSameFields(label, AnnotationProbe.roundTrip(engine, view, label));

                sent.layer = 200;
                assertEquals(-1, ((VelmaraJNI.KxMapAnnotationParams) AnnotationProbe.roundTrip(engine, view, sent)).layer);
            })
            .check("annotationHandlesAndWhatIsNotCreated", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                assertEquals(1L, engine.CreateAnnotation(view, p, 0, 11));
                assertEquals(2L, engine.CreateAnnotation(view, p, 12345, 12));
                VelmaraJNI.KxMapBillboardParams label = engine.GetDefaultBillboardParams(view, "billboard_labels.default");
                label.text = "Exit 12";
                assertEquals(3L, engine.CreateBillboard(view, label, 13));
                assertTrue(engine.EnableAnnotation(3), "the billboard's handle is valid at once");
                Object[][] none = {{7, "billboard_icon", ""}, {5, "billboard_icon", ""}, {4, "billboard_icon", ""}};
                for (Object[] c : none) {
                    p.annotationType = (Integer) c[0];
                    p.style = (String) c[1];
                    p.icon_name = (String) c[2];
                    assertEquals(0L, engine.CreateAnnotation(view, p, 0, 1));
                }
                p.annotationType = 2;
                assertEquals(0L, engine.CreateAnnotation(view + 10, p, 0, 1));
            })
            .check("anUnknownEngineOrNoView", () -> {
                VelmaraJNI none = new VelmaraJNI();
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                assertEquals(0L, none.CreateAnnotation(1, p, 0, 1));
                assertEquals(0L, none.CreateAnnotation(1, null, 0, 1));
                assertEquals(0L, none.CreateBillboard(1, null, 1));
                LogProbe.start();
                try {
                    engine.SetTopicLevel("VelmaraJNI", 3);
                    assertThrows(VelmaraException.class, () -> none.GetDefaultAnnotationParams(1, "annotations.default", 0));
                    assertTrue(LogProbe.linesWithTag("Koramex Velmara").stream()
                        .anyMatch(l -> l.priority == LogProbe.PRIORITY_INFO && l.text.equals(
                            "LogLevel_Info(VelmaraJNI): Invalid engine pointer in GetDefaultAnnotationParams()\n")),
                        "logged");
                } finally {
                    engine.SetTopicLevel("VelmaraJNI", 2);
                    LogProbe.stop();
                }
                VelmaraJNI viewless = setup.engine();
                assertThrows(VelmaraException.class, () -> viewless.GetDefaultAnnotationParams(1, "annotations.default", 0));
                assertThrows(VelmaraException.class, () -> viewless.GetDefaultBillboardParams(1, "billboard_labels.default"));
                assertThrows(VelmaraException.class, () -> viewless.CreateAnnotation(1, p, 0, 1));
            })
            .check("unsafeArgumentsAreRefused", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.KxMapAnnotationParams up = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                up.icon_name = "../../secret.png";
                VelmaraJNI.KxMapAnnotationParams nul = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                nul.icon_name = "USA_1.png\u0000.txt";
                TestRun.Check[] refused = {
                    () -> engine.AddAnnotationGraphic(new byte[16 * 16 * 4 - 1], 16, 16),
                    () -> engine.AddAnnotationGraphic(new byte[64], 65536, 65536),
                    () -> engine.AddAnnotationGraphic(new byte[64], -4, 4),
                    () -> engine.AddAnnotationGraphic(new byte[64], 4, -4),
                    () -> engine.AddAnnotationGraphic(new byte[64], 4, 4, 13),
                    () -> engine.AddAnnotationGraphic(new byte[64], 4, 4, -1),
                    () -> engine.AddAnnotationGraphic(new byte[64], -4, 4, 4),
                    () -> engine.AddAnnotationGraphic(null, 4, 4),
                    () -> engine.AddAnnotationGraphic("../config/secret.png"),
                    () -> engine.AddAnnotationGraphic("arrow.png\u0000"),
                    () -> engine.CreateAnnotation(view, up, 0, 1),
                    () -> engine.CreateAnnotation(view, nul, 0, 1),
                    () -> engine.UpdateAnnotation(view, new Object[] {new Update(1, up)}),
                    () -> engine.CreateAnnotation(view, null, 0, 1),
                    () -> engine.GetDefaultAnnotationParams(view, null, 0),
                };
                for (int i = 0; i < refused.length; i++) {
                    VelmaraException e = assertThrows(VelmaraException.class, refused[i]);
                    assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "case " + i + " says why");
                }
                // Nothing was registered on the way: the next handle is the first.
                assertEquals(1L, engine.CreateAnnotation(view,
                    engine.GetDefaultAnnotationParams(view, "annotations.default", 0), 0, 1));
            })
            .check("placesNotOnTheEarthThrowIllegalArgumentException", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                VelmaraJNI.KxMapBillboardParams label = engine.GetDefaultBillboardParams(view, "billboard_labels.default");
                label.text = "Exit 12";
                long model = engine.AddModel(new byte[] {1, 2, 3, 4}, 4);
                double[][] places = {{Double.NaN, 10}, {95, 10}, {20, Double.POSITIVE_INFINITY}};
                for (double[] place : places) {
                    p.degreeLatitude = place[0];
                    p.degreeLongitude = place[1];
                    label.degreeLatitude = place[0];
                    label.degreeLongitude = place[1];
                    TestRun.Check[] refused = {
                        () -> engine.CreateAnnotation(view, p, 0, 1),
                        () -> engine.CreateBillboard(view, label, 1),
                        () -> engine.SetAnnotationLocation(1, place[0], place[1], 0),
                        // A model's place is in the global grid: a coordinate not finite.
                        () -> engine.AddModelAnnotation(view, 5, model, place[1], place[0],
                            Math.abs(place[0]) > 90 ? Double.NaN : 0),
                    };
                    for (int i = 0; i < refused.length; i++) {
                        IllegalArgumentException e = assertThrows(IllegalArgumentException.class, refused[i]);
                        assertTrue(e.getMessage() != null && e.getMessage().contains("refused"),
                            "case " + i + " of " + place[0] + ", " + place[1] + " says why: " + e.getMessage());
                    }
                }
                // Nothing was registered on the way: the next handle is the first.
                p.degreeLatitude = 48.1;
                p.degreeLongitude = 191.5;
                assertEquals(1L, engine.CreateAnnotation(view, p, 0, 1));
            })
            .check("graphicsAndTheirRemoval", () -> {
                VelmaraJNI engine = setup.engine();
                long empty = engine.AddAnnotationGraphic(new byte[64], 0, 16);
                assertTrue(empty != 0, "a graphic without texture has a handle");
                assertTrue(!engine.RemoveAnnotationGraphic(empty), "no texture to release");
                assertTrue(!engine.RemoveAnnotationGraphic(empty), "and the handle is gone");
                long red = engine.AddAnnotationGraphic(red16(), 16, 16);
                long raw = engine.AddAnnotationGraphic(red16(), 16, 16, 4);
                long named = engine.AddAnnotationGraphic("arrow.png");
                for (long graphic : new long[] {red, raw, named}) {
                    assertTrue(engine.RemoveAnnotationGraphic(graphic), "released " + graphic);
                    assertTrue(!engine.RemoveAnnotationGraphic(graphic), "once " + graphic);
                }
                assertTrue(engine.AddAnnotationGraphic("") != 0, "no name, no texture, a handle");
            })
            .check("updatesByPickableId", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                assertTrue(engine.UpdateAnnotation(view, new Object[0]), "nothing to update");
                assertTrue(!engine.UpdateAnnotation(view + 1, new Object[0]), "unknown view");
                VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                Object[] many = new Object[100];
                for (int i = 0; i < many.length; i++) {
                    many[i] = new Update(i % 7, p);
                }
                assertTrue(engine.UpdateAnnotation(view, many), "many entries, few references");
                engine.Update(0);
                assertThrows(VelmaraException.class, () -> engine.UpdateAnnotation(view, null));
                assertThrows(VelmaraException.class, () -> engine.UpdateAnnotation(view, new Object[] {null}));
                assertThrows(VelmaraException.class, () -> engine.UpdateAnnotation(view, new Object[] {new Update(1, null)}));
                assertThrows(NoSuchFieldError.class, () -> engine.UpdateAnnotation(view, new Object[] {"no fields"}));
            })
            .check("aScreenIconIsDrawnFromItsGraphic", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, EngineSetup.conf(engine, ViewNativesTest.GROUND_ONLY));
                long graphic = engine.AddAnnotationGraphic(red16(), 16, 16);
                VelmaraJNI.KxMapAnnotationParams p = engine.GetDefaultAnnotationParams(view, "annotations.default", 0);
                p.annotationType = 4;
                p.icon_x = 10;
                p.icon_y = 20;
                p.icon_w = 32;
                p.icon_h = 16;
                assertTrue(engine.CreateAnnotation(view, p, graphic, 1) != 0, "created");
                // The icon's centre (26, 28) from the top is row 35 from the bottom, as GL reads rows.
                int centre = (35 * EngineSetup.SIZE + 26) * 4;
                int corner = (5 * EngineSetup.SIZE + 5) * 4;
                EngineSetup.framesUntil(engine, "the red icon", () -> {
                    byte[] pixels = engine.GetBitmapSnapshot(0, 0, EngineSetup.SIZE, EngineSetup.SIZE).pixels;
                    return (pixels[centre] & 0xff) > 240 && (pixels[centre + 1] & 0xff) < 15
                        && (pixels[centre + 2] & 0xff) < 15;
                });
                byte[] pixels = engine.GetBitmapSnapshot(0, 0, EngineSetup.SIZE, EngineSetup.SIZE).pixels;
                assertTrue(!((pixels[corner] & 0xff) > 240 && (pixels[corner + 1] & 0xff) < 15), "(5, 5) is not red");
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }
}
