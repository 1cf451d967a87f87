package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.nio.file.Files;
import java.nio.file.Path;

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
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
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
