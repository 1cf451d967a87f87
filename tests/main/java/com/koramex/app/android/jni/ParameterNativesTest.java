package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;

/** Typed view parameters, binary blobs and log topics from Java, on a real engine and view. */
public final class ParameterNativesTest {
    static final int DEBUG_GRID = 11;
    static final int VEHICLE_MODEL_SCALE = 0;
    static final int VERTICAL_OFFSET = 3;
    static final int DECLINATION_2D = 5;
    static final int DECLINATION_3D = 6;
    static final int HORIZONTAL_OFFSET = 7;

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        VelmaraJNI engine = setup.engine();
        long view = EngineSetup.view(engine, engine.GetDefaultConfig());
        new TestRun("ParameterNativesTest")
            .check("boolAndDoubleParameters", () -> {
                boolean[] flag = {false};
                assertTrue(engine.SetBool(view, DEBUG_GRID, true), "set 11");
                assertTrue(engine.GetBool(view, DEBUG_GRID, flag) && flag[0], "read 11 back");
                for (int parameter : new int[] {28, -1, Integer.MIN_VALUE}) {
                    boolean[] untouched = {true};
                    assertTrue(!engine.GetBool(view, parameter, untouched) && untouched[0], "bool " + parameter);
                    assertTrue(!engine.SetBool(view, parameter, true), "set bool " + parameter);
                }
                double[] number = {7};
                assertTrue(engine.SetDouble(view, VEHICLE_MODEL_SCALE, 42.5), "set 0");
                assertTrue(engine.GetDouble(view, VEHICLE_MODEL_SCALE, number), "read 0");
                assertEquals(42.5, number[0]);
                double[] untouched = {7};
                for (int parameter : new int[] {DECLINATION_3D, 14, -1}) {
                    assertTrue(!engine.GetDouble(view, parameter, untouched), "double " + parameter);
                }
                assertEquals(7.0, untouched[0]);
                assertTrue(!engine.SetBool(view + 1000, DEBUG_GRID, true), "unknown view");
                assertTrue(!engine.GetBool(view + 1000, DEBUG_GRID, flag), "unknown view read");
            })
            .check("arrayParametersAsPairs", () -> {
                double[] levels = values(engine.GetDoubleArray(view, DECLINATION_3D));
                assertEquals(17, levels.length);
                assertEquals(-20.0, levels[0]);
                assertEquals(-65.0, levels[16]);

                // (level, value) pairs and whether SetDoubleArray takes them.
                Object[][] cases = {
                    {DECLINATION_3D, pairs(3, -50), true},
                    {DECLINATION_3D, pairs(17, -50), false},
                    {DECLINATION_3D, pairs(-1, -30), true},
                    {DECLINATION_3D, new Object[0], false},
                    {DECLINATION_2D, pairs(0, 1.0), false},
                    {-1, pairs(0, 1.0), false},
                };
                for (Object[] c : cases) {
                    int parameter = (Integer) c[0];
                    Object[] values = (Object[]) c[1];
                    assertEquals(c[2], engine.SetDoubleArray(view, parameter, values));
                }
                levels[3] = -50;  // the only key any case changed
                assertTrue(Arrays.equals(levels, values(engine.GetDoubleArray(view, DECLINATION_3D))),
                    "declinations " + Arrays.toString(values(engine.GetDoubleArray(view, DECLINATION_3D))));
                assertEquals(0, engine.GetDoubleArray(view, DECLINATION_2D).length);
                assertEquals(0, engine.GetDoubleArray(view + 1000, DECLINATION_3D).length);
                assertEquals(0, engine.GetDoubleArray(view, 99).length);
            })
            .check("stringListsAndRasterTypesAreQueued", () -> {
                assertTrue(engine.SetStringList(view, 3, new Object[] {"ignored"}), "parameter 3");
                assertTrue(engine.SetStringList(view, 0, new String[] {"Main St", "Stau \uD83D\uDE97"}), "0");
                assertTrue(!engine.SetStringList(view + 1000, 0, new Object[0]), "unknown view");
                // The binding's line is the engine's: at information, under
                // the engine's tag, sent only when the host asks for that level.
                String line = "LogLevel_Info(VelmaraJNI): EnableRasterType\n";
                LogProbe.start();
                try {
                    engine.EnableRasterType(view, 2);
                    engine.Update(0);
                    assertTrue(!LogProbe.captured("EnableRasterType"), "nothing at the default level");
                    engine.SetTopicLevel("VelmaraJNI", 3);
                    engine.EnableRasterType(view, 1);
                    engine.Update(0);
                    List<LogProbe.Line> sent = new ArrayList<>();
                    for (LogProbe.Line l : LogProbe.lines()) {
                        if (l.text.contains("EnableRasterType")) {
                            sent.add(l);
                        }
                    }
                    assertEquals(1, sent.size());
                    assertEquals("Koramex Velmara", sent.get(0).tag);
                    assertEquals(LogProbe.PRIORITY_INFO, sent.get(0).priority);
                    assertEquals(line, sent.get(0).text);
                } finally {
                    engine.SetTopicLevel("VelmaraJNI", 2);
                    LogProbe.stop();
                }
            })
            .check("blobsCarryTheirHeader", () -> {
                byte[] header = {0x41, 0x41, 0x52, 0x44, 1, 0, 0, 0};
                // The header alone is an empty trail, as GetBinary gives it.
                assertTrue(engine.SetBinary(view, 0, header), "header alone");
                assertTrue(engine.SetBinary(view, 0, Arrays.copyOf(header, 9)), "header and content");
                byte[] typeOne = Arrays.copyOf(header, 9);
                typeOne[6] = 1;
                assertTrue(!engine.SetBinary(view, 1, typeOne), "type 1");
                byte[] wrong = Arrays.copyOf(header, 9);
                wrong[0] = 0x42;
                assertTrue(!engine.SetBinary(view, 0, wrong), "wrong magic");
                assertTrue(!engine.SetBinary(view + 1000, 0, Arrays.copyOf(header, 9)), "unknown view");
                engine.Update(0);

                Object[] out = {null};
                assertTrue(engine.GetBinary(view, 0, out), "trail data");
                byte[] blob = (byte[]) out[0];
                assertTrue(Arrays.equals(header, Arrays.copyOf(blob, 8)), Arrays.toString(blob));
                Object[] untouched = {"sentinel"};
                assertTrue(!engine.GetBinary(view, 1, untouched) && untouched[0].equals("sentinel"), "type 1");
                assertTrue(!engine.GetBinary(view + 1000, 0, untouched) && untouched[0].equals("sentinel"),
                    "unknown view");
            })
            .check("anEmptyTrailRoundTrips", () -> {
                long empty = EngineSetup.view(engine, engine.GetDefaultConfig());
                long restored = EngineSetup.view(engine, engine.GetDefaultConfig());
                Object[] out = {null};
                assertTrue(engine.GetBinary(empty, 0, out), "empty trail");
                byte[] blob = (byte[]) out[0];
                assertEquals(8, blob.length);
                assertTrue(engine.SetBinary(restored, 0, blob), "set back");
                engine.Update(0);
                Object[] back = {null};
                assertTrue(engine.GetBinary(restored, 0, back), "read back");
                assertTrue(Arrays.equals(blob, (byte[]) back[0]), Arrays.toString((byte[]) back[0]));
                assertTrue(engine.DeleteView(empty) && engine.DeleteView(restored), "views deleted");
            })
            .check("aRecordedTrailRoundTrips", () -> {
                long recording = EngineSetup.view(engine, EngineSetup.conf(engine,
                    "{\"breadcrumb\":{\"record\":true},"
                    + "\"view\":{\"defaults\":{\"disable_vehicle_smoothing\":true}}}"));
                for (int i = 0; i < 4; i++) {
                    engine.SetVehiclePosition(52.5, 13.0 + 2 * i, 90f, 5);
                    engine.Update(0);
                }
                Object[] out = {null};
                assertTrue(engine.GetBinary(recording, 0, out), "recorded");
                byte[] trail = (byte[]) out[0];
                assertTrue(trail.length >= 8 + 2 * 24 && (trail.length - 8) % 24 == 0, "records: " + trail.length);

                long restored = EngineSetup.view(engine, engine.GetDefaultConfig());
                assertTrue(engine.SetBinary(restored, 0, trail), "set back");
                engine.Update(0);
                Object[] back = {null};
                assertTrue(engine.GetBinary(restored, 0, back), "read back");
                assertTrue(Arrays.equals(trail, (byte[]) back[0]), "the same bytes");

                // A record that is not a finite position on the grid refuses the whole blob.
                byte[] bad = Arrays.copyOf(trail, trail.length);
                java.nio.ByteBuffer.wrap(bad).order(java.nio.ByteOrder.LITTLE_ENDIAN).putDouble(8 + 24, Double.NaN);
                assertTrue(!engine.SetBinary(restored, 0, bad), "NaN");
                assertTrue(engine.DeleteView(recording) && engine.DeleteView(restored), "views deleted");
            })
            .check("refusals", () -> {
                TestRun.Check[] refused = {
                    () -> engine.GetBool(view, DEBUG_GRID, new boolean[0]),
                    () -> engine.GetDouble(view, VEHICLE_MODEL_SCALE, new double[0]),
                    () -> engine.GetBinary(view, 0, new Object[0]),
                    () -> engine.GetBool(view, DEBUG_GRID, null),
                    () -> engine.SetDoubleArray(view, DECLINATION_3D, new Object[] {pair(3, -40), null}),
                    () -> engine.SetDoubleArray(view, DECLINATION_3D, null),
                    () -> engine.SetStringList(view, 0, new Object[] {"a", null}),
                    () -> engine.SetStringList(view, 0, new Object[] {"a", 7}),
                    () -> engine.SetBinary(view, 0, null),
                    () -> engine.SetTopicLevel(null, 2),
                    () -> new VelmaraJNI().SetBool(view, DEBUG_GRID, true),
                    () -> new VelmaraJNI().GetDoubleArray(view, DECLINATION_3D),
                };
                for (int i = 0; i < refused.length; i++) {
                    VelmaraException e = assertThrows(VelmaraException.class, refused[i]);
                    assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "case " + i + " says why");
                }
                // A null element ends the walk before the engine sees any pair.
                assertEquals(-50.0, values(engine.GetDoubleArray(view, DECLINATION_3D))[3]);
                // An engine that is gone makes the raster switch a no-op, not a failure.
                new VelmaraJNI().EnableRasterType(view, 1);
            })
            .check("offsetsAndDeclinationWhileFramesRun", () -> {
                AtomicReference<Throwable> failure = new AtomicReference<>();
                Thread host = new Thread(() -> {
                    try {
                        for (int i = 0; i < 400; i++) {
                            assertTrue(engine.SetDouble(view, VERTICAL_OFFSET, (i % 7) * 0.1), "vertical");
                            assertTrue(engine.SetDouble(view, HORIZONTAL_OFFSET, (i % 5) * -0.1), "horizontal");
                            assertTrue(engine.SetDoubleArray(view, DECLINATION_3D, pairs(-1, -30 - i % 20)), "3D");
                        }
                    } catch (Throwable t) {
                        failure.set(t);
                    }
                });
                host.start();
                int frames = 0;
                while (host.isAlive() || frames < 3) {
                    engine.UpdateAndRenderAndBuild(1.0f / 30);
                    frames++;
                }
                host.join();
                if (failure.get() != null) {
                    throw new AssertionError("host thread", failure.get());
                }
                double[] offset = {1};
                assertTrue(engine.GetDouble(view, VERTICAL_OFFSET, offset), "offset");
                assertEquals(399 % 7 * 0.1, offset[0]);
            })
            .check("topics", () -> {
                String name = "jni.test.registered";
                assertTrue(!Arrays.asList(engine.GetLogTopics()).contains(name), "not yet");
                engine.SetTopicLevel(name, 3);
                List<String> topics = Arrays.asList(engine.GetLogTopics());
                assertTrue(topics.contains(name) && topics.contains("default"), topics.toString());
                String[] sorted = topics.toArray(new String[0]);
                Arrays.sort(sorted);
                assertTrue(Arrays.equals(sorted, topics.toArray()), "in order");
                assertEquals(3, TopicProbe.level(name));
                engine.SetTopicLevel(name, 9);
                assertEquals(4, TopicProbe.level(name));
                engine.SetTopicLevel(name, -3);
                assertEquals(0, TopicProbe.level(name));
                // Names from Java come back as they went in.
                engine.SetTopicLevel("jni.test.Stau \uD83D\uDE97", 2);
                assertTrue(Arrays.asList(engine.GetLogTopics()).contains("jni.test.Stau \uD83D\uDE97"), "emoji");

                // Far more topics than a native's local-reference budget: one at a time.
                for (int i = 0; i < 150; i++) {
                    engine.SetTopicLevel("jni.test.many." + i, 2);
                }
                assertTrue(engine.GetLogTopics().length > 150, "all listed");
            })
            .check("allTopicsSilencedIncludingLaterOnes", () -> {
                LogProbe.start();
                try {
                    engine.SetAllTopicLevels(0);
                    assertEquals(0, TopicProbe.level("default"));
                    TopicProbe.log("jni.test.later", 1, "not written");
                    assertEquals(0, TopicProbe.level("jni.test.later"));
                    engine.SetAllTopicLevels(2);
                    TopicProbe.log("jni.test.later", 1, "written");
                    TopicProbe.log("jni.test.laterStill", 1, "written too");
                    long written = Arrays.stream(LogProbe.lines()).filter(l -> l.text.contains("written")).count();
                    assertTrue(Arrays.stream(LogProbe.lines()).noneMatch(l -> l.text.contains("not written")),
                        "silenced");
                    assertEquals(2L, written);
                } finally {
                    engine.SetAllTopicLevels(2);
                    LogProbe.stop();
                }
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    static VelmaraJNI.ZoomValuePair pair(int level, double value) {
        return new VelmaraJNI.ZoomValuePair(level, value);
    }

    static Object[] pairs(int level, double value) {
        return new Object[] {pair(level, value)};
    }

    /** The values of GetDoubleArray's records, checking that element i has level i. */
    static double[] values(Object[] records) {
        double[] values = new double[records.length];
        for (int i = 0; i < records.length; i++) {
            VelmaraJNI.ZoomValuePair pair = (VelmaraJNI.ZoomValuePair) records[i];
            assertEquals(i, pair.zoomLevel);
            values[i] = pair.value;
        }
        return values;
    }
}
