package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import com.koramex.testing.TileServerProbe;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Creating and destroying engines through the natives. The first check needs
 * a fresh process: handles count from 1 across the process's life.
 */
public final class EngineLifecycleTest {
    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        VelmaraJNI[] first = new VelmaraJNI[1];
        new TestRun("EngineLifecycleTest")
            .check("aFreshProcessNumbersConfigurationEngineAndSupport", () -> {
                long engineConf = new VelmaraJNI().GetDefaultEngineConfig();
                assertEquals(1L, engineConf);
                assertEquals(0L, EngineProbe.renderInterfaceId());
                VelmaraJNI engine = setup.keep(VelmaraJNI.CreateMapEngine(engineConf, setup.resources));
                assertEquals(2L, engine.engineId);
                assertEquals(3L, engine.supportId);
                assertEquals(256, engine.GetBaseTileSize());
                first[0] = engine;
            })
            .check("aSecondEngineSharesTheRenderInterface", () -> {
                long device = EngineProbe.renderInterfaceId();
                assertTrue(device != 0, "a render interface after the first engine");
                VelmaraJNI second = setup.engine();
                assertEquals(device, EngineProbe.renderInterfaceId());
                assertEquals(256, second.GetBaseTileSize());
            })
            .check("destroyTwiceThenEveryEngineCallFails", () -> {
                VelmaraJNI engine = VelmaraJNI.CreateMapEngine(0, setup.resources);
                VelmaraJNI.DestroyMapEngine(engine);
                VelmaraJNI.DestroyMapEngine(engine);
                assertThrows(VelmaraException.class, engine::GetBaseTileSize);
                KxMapClientSupportJNI support = engine.GetClientSupport();
                assertTrue(support != null, "GetClientSupport still gives an object");
                assertThrows(VelmaraException.class, () -> support.CacheSetCapacityBytes(1 << 20));
            })
            .check("notifyAndTileAnnotationsOnKnownAndUnknownViews", () -> {
                VelmaraJNI engine = first[0];
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Notify(view + 1000, 8);
                engine.Notify(view, 8);
                assertTrue(!engine.RequestTileAnnotations(view + 1000, 0), "unknown view");
                assertTrue(engine.RequestTileAnnotations(view, 0), "known view");
            })
            .check("aNullResourcePathIsRefusedAndTheOldOneStays", () -> {
                String before = EngineProbe.translate("shaders/a.glsl");
                assertEquals(setup.resources + "/shaders/a.glsl", before);
                assertThrows(VelmaraException.class, () -> VelmaraJNI.CreateMapEngine(0, null));
                assertEquals(before, EngineProbe.translate("shaders/a.glsl"));
                assertThrows(VelmaraException.class, () -> first[0].GetClientSupport().SetResourcePath(null));
                assertEquals(before, EngineProbe.translate("shaders/a.glsl"));
            })
            .check("aResourceFolderWithoutShadersGivesNullAndOneError", () -> {
                String before = EngineProbe.translate("shaders/a.glsl");
                Path empty = Files.createTempDirectory("velmara-no-shaders-");
                Files.createDirectories(empty.resolve("textures"));
                empty.toFile().deleteOnExit();
                empty.resolve("textures").toFile().deleteOnExit();
                String[][] cases = {
                    {"/no/such/folder", "does not exist or is not a folder"},
                    {empty.toString(), "holds no shader sources (shaders/*.glsl)"},
                };
                for (String[] c : cases) {
                    LogProbe.start();
                    VelmaraJNI engine;
                    LogProbe.Line[] lines;
                    try {
                        engine = VelmaraJNI.CreateMapEngine(0, c[0]);
                        lines = LogProbe.lines();
                    } finally {
                        LogProbe.stop();
                    }
                    assertTrue(engine == null, "no engine over " + c[0]);
                    int errors = 0;
                    for (LogProbe.Line line : lines) {
                        if (line.text.contains("Error(")) {
                            errors++;
                            assertTrue(line.text.contains("CreateMapEngine: the resource folder \"" + c[0] + "\" "
                                + c[1] + "; no engine made"), line.text);
                        }
                    }
                    assertEquals(1, errors);
                    assertEquals(before, EngineProbe.translate("shaders/a.glsl"));
                }
                VelmaraJNI good = setup.keep(VelmaraJNI.CreateMapEngine(0, setup.resources));
                assertEquals(256, good.GetBaseTileSize());
            })
            .check("anObjectThatCannotBeMadeLeavesNoHandles", () -> {
                long before = FrameProbe.add(FrameProbe.GRAPHIC);
                assertThrows(NoSuchMethodError.class,
                    () -> EngineProbe.createMapEngineAs(NoEngineConstructor.class, 0, setup.resources));
                assertTrue(!FrameProbe.lookup(FrameProbe.ENGINE, before + 1), "engine handle removed");
                assertTrue(!FrameProbe.lookup(FrameProbe.CLIENT_SUPPORT, before + 2), "support handle removed");
                assertEquals(before + 3, FrameProbe.add(FrameProbe.GRAPHIC));
            })
            .check("theNetworkClientRecordsReadTheirFields", () -> {
                assertEquals("maps.example,8443,8080|m1,secret,carrier,00:11",
                    EngineProbe.readNetworkRecords(new ServerFields(), new CredentialFields()));
                assertThrows(NoSuchFieldError.class,
                    () -> EngineProbe.readNetworkRecords(new Object(), new CredentialFields()));
            })
            .check("enginesRecreatedWithFreshConfigurationsLeaveMemoryFlat", () -> recreateEngines(setup, false))
            .check("enginesRecreatedWithViewSettingsLeaveMemoryFlat", () -> recreateEngines(setup, true))
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    /**
     * An activity recreated over and over: each round takes a fresh default
     * engine and view configuration, makes an engine with a view over the
     * town (portrait and landscape in turn), runs 8 frames with tiles on
     * their way and destroys the engine. Configurations kept for good grew
     * the resident size by about 0.45 MB a round. After warm-up rounds for
     * what lives as long as the process (the GL driver, the heaps' first
     * growth) it must grow by less than 0.2 MB a round over 100 rounds,
     * fitted as a line so that no single reading decides. With `settings`
     * the host also sets some of the view's settings each round (traffic,
     * the overlay's alpha, the raster mode, the transition time), which kept
     * each round's configuration for good, 0.39 MB a round: then it must grow
     * by less than 0.15 MB a round. The test runs with
     * few malloc arenas (MALLOC_ARENA_MAX, tests/main/CMakeLists.txt): with
     * one per core, the arenas the many short-lived data-source threads
     * spread over grow for a long while holding no memory. The address
     * build's allocator keeps freed memory in quarantine, so it is not
     * measured there.
     */
    static void recreateEngines(EngineSetup setup, boolean settings) throws Exception {
        if (System.getenv("ASAN_OPTIONS") != null) {
            System.out.println("resident size not measured under the address sanitizer");
            return;
        }
        final int warmUp = 30;
        final int rounds = 100;
        double[] centre = townCentre();
        double[] megabytes = new double[rounds];
        for (int round = 0; round < warmUp + rounds; round++) {
            long engineConf = new VelmaraJNI().GetDefaultEngineConfig();
            VelmaraJNI engine = VelmaraJNI.CreateMapEngine(engineConf, setup.resources);
            assertTrue(engine != null, "an engine in round " + round);
            engine.GetClientSupport().SetVectorURLProperties(setup.townUrl("/town/vector"), "");
            engine.GetClientSupport().SetTrafficURLProperties(setup.townUrl("/town/traffic?"), "");
            boolean portrait = round % 2 == 0;
            long view = engine.CreateView(engine.GetDefaultConfig(), 2f, 0, 0, portrait ? 48 : 64,
                portrait ? 64 : 48, EngineSetup.DPI, 1);
            assertTrue(view != 0, "a view in round " + round);
            engine.LookAt(view, centre[0], centre[1], 0);
            if (settings) {
                assertTrue(engine.SetBool(view, 12 /* show traffic */, round % 3 != 0), "a bool setting");
                assertTrue(engine.SetDouble(view, 13 /* overlay alpha */, 0.5), "a double setting");
                engine.EnableRasterType(view, round % 2 == 0 ? 0 /* aerial */ : 7 /* none */);
                assertTrue(engine.SetTransitionTime(view, 0.5f), "the transition time");
            }
            for (int frame = 0; frame < 8; frame++) {
                engine.UpdateAndRenderAndBuild(1.0f / 30);
            }
            VelmaraJNI.DestroyMapEngine(engine);
            if (round >= warmUp) {
                System.gc();
                megabytes[round - warmUp] = residentMegabytes();
            }
        }
        double slope = slope(megabytes);
        String grown = String.format(Locale.ROOT, "resident size grows %.3f MB a round (%.1f MB to %.1f MB)", slope,
            megabytes[0], megabytes[rounds - 1]);
        System.out.println(grown);
        assertTrue(slope < (settings ? 0.15 : 0.2), grown);
    }

    /** The town's centre, latitude and longitude, from its manifest. */
    static double[] townCentre() throws Exception {
        String manifest = Files.readString(Path.of(TileServerProbe.townFolder(), "manifest.json"));
        Matcher m = Pattern.compile("\"centre\":\\s*\\[([-0-9.]+),\\s*([-0-9.]+)\\]").matcher(manifest);
        assertTrue(m.find(), "the town's manifest names its centre");
        return new double[] {Double.parseDouble(m.group(1)), Double.parseDouble(m.group(2))};
    }

    /** VmRSS of /proc/self/status, in megabytes. */
    static double residentMegabytes() throws Exception {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("VmRSS:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", "")) / 1024.0;
            }
        }
        throw new AssertionError("no VmRSS in /proc/self/status");
    }

    /** The least-squares slope of the values over their indices. */
    static double slope(double[] values) {
        int n = values.length;
        double meanX = (n - 1) / 2.0;
        double meanY = 0;
        for (double v : values) {
            meanY += v / n;
        }
        double covariance = 0;
        double variance = 0;
        for (int i = 0; i < n; i++) {
            covariance += (i - meanX) * (values[i] - meanY);
            variance += (i - meanX) * (i - meanX);
        }
        return covariance / variance;
    }

    /** A server description as a host would pass it. */
    static final class ServerFields {
        String hostname = "maps.example";
        String longPort = "8443";
        String shortPort = "8080";
    }

    /** Login fields as a host would pass them. */
    static final class CredentialFields {
        String min = "m1";
        String userId = "u";
        String password = "secret";
        String eqpin = "";
        String locale = "en";
        String region = "r";
        String ssoToken = "t";
        String guideTone = "g";
        String programCode = "p";
        String product = "p";
        String platform = "p";
        String device = "d";
        String version = "1";
        String buildNumber = "2";
        String gpsType = "g";
        String audioFormat = "a";
        String imageType = "i";
        String audioLevel = "l";
        String dataProcessType = "d";
        String screenWidth = "64";
        String screenHeight = "64";
        String deviceCarrier = "carrier";
        String deviceId = "id";
        String macId = "00:11";
    }
}
