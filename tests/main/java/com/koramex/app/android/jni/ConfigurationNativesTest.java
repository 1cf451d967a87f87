package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.EngineSetup.bytes;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;

/** View and engine configurations as handles, and the documents added to them. */
public final class ConfigurationNativesTest {
    /** The typed bool parameter of "view.defaults.show_debug_grid". */
    static final int SHOW_DEBUG_GRID = 11;
    static final String DEBUG_GRID = "{\"view\":{\"defaults\":{\"show_debug_grid\":true}}}";

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        VelmaraJNI engine = setup.engine();
        new TestRun("ConfigurationNativesTest")
            .check("defaultConfigsAreIndependentHandles", () -> {
                long a = engine.GetDefaultConfig();
                long b = engine.GetDefaultConfig();
                assertTrue(a != b && a != 0 && b != 0, "two handles");
                assertTrue(engine.AddConfig(a, bytes(DEBUG_GRID)), "merged into a");
                assertEquals(true, debugGridOf(engine, a));
                assertEquals(false, debugGridOf(engine, b));
            })
            .check("documentsWithAndWithoutATrailingZeroByteReadAlike", () -> {
                byte[] plain = bytes(DEBUG_GRID);
                byte[] zeroEnded = Arrays.copyOf(plain, plain.length + 1);
                for (byte[] json : new byte[][] {plain, zeroEnded}) {
                    long conf = engine.GetDefaultConfig();
                    assertTrue(engine.AddConfig(conf, json), "merged");
                    assertEquals(true, debugGridOf(engine, conf));
                    long engineConf = engine.GetDefaultEngineConfig();
                    assertTrue(engine.AddEngineConfig(engineConf, json), "queued");
                }
            })
            .check("unknownHandlesAndEmptyDocumentsAreFalse", () -> {
                VelmaraJNI destroyed = VelmaraJNI.CreateMapEngine(0, setup.resources);
                VelmaraJNI.DestroyMapEngine(destroyed);
                VelmaraJNI noEngine = new VelmaraJNI();
                long conf = engine.GetDefaultConfig();
                long engineConf = noEngine.GetDefaultEngineConfig();
                Object[][] cases = {
                    // what, result
                    {"AddConfig(0, bytes)", engine.AddConfig(0, bytes(DEBUG_GRID))},
                    {"AddConfig(0, name) after destroy", destroyed.AddConfig(0, "x.json")},
                    {"AddConfig(0, bytes) after destroy", destroyed.AddConfig(0, bytes(DEBUG_GRID))},
                    {"AddConfig(engine configuration)", engine.AddConfig(engineConf, bytes(DEBUG_GRID))},
                    {"AddConfig(empty)", engine.AddConfig(conf, new byte[0])},
                    {"AddConfig(not JSON)", engine.AddConfig(conf, bytes("{\"view\":{\"defaults\":"))},
                    {"AddEngineConfig(empty)", noEngine.AddEngineConfig(engineConf, new byte[0])},
                    {"AddEngineConfig(not JSON)", noEngine.AddEngineConfig(engineConf, bytes("{\"hardcodes\":"))},
                    {"AddEngineConfig(view configuration)", noEngine.AddEngineConfig(conf, "x.json")},
                    {"AddEngineConfig(0)", noEngine.AddEngineConfig(0, bytes(DEBUG_GRID))},
                };
                for (Object[] c : cases) {
                    assertTrue(!(Boolean) c[1], c[0] + " is false");
                }
                // Known configurations on a destroyed engine: the engine is needed.
                assertThrows(VelmaraException.class, () -> destroyed.AddConfig(conf, bytes(DEBUG_GRID)));
                assertThrows(VelmaraException.class, destroyed::GetDefaultConfig);
                assertThrows(VelmaraException.class, () -> engine.AddConfig(conf, (byte[]) null));
                assertThrows(VelmaraException.class, () -> engine.AddConfig(conf, (String) null));
            })
            .check("engineConfigurationsNeedNoEngine", () -> {
                VelmaraJNI noEngine = new VelmaraJNI();
                long engineConf = noEngine.GetDefaultEngineConfig();
                assertTrue(noEngine.AddEngineConfig(engineConf, "misspelt.json"), "a name is queued unread");
                assertTrue(!noEngine.AddEngineConfig(engineConf, "../misspelt.json"), "a name leaving the folder");
                assertTrue(noEngine.AddEngineConfig(engineConf, bytes("{\"hardcodes\":{}}")), "bytes queued");
                assertTrue(engineConf != noEngine.GetDefaultEngineConfig(), "a new handle each call");
            })
            .check("documentsThatAreNotOneObjectAreFalseWithThePlaceOfTheFault", () -> {
                VelmaraJNI noEngine = new VelmaraJNI();
                String[][] cases = {
                    // document, what the log says of it
                    {"{\"view\":{\"overlay_alpha\":0.25}},\n\"vehicle\":{\"model_scale\":5}}",
                     "text after the document's end at line 1, column 32"},
                    {DEBUG_GRID + "}", "text after the document's end at line 1, column 47"},
                    {DEBUG_GRID + "\n" + DEBUG_GRID, "text after the document's end at line 2, column 1"},
                    {"{\"view\":{\"defaults\":{\"show_debug_grid\":true}}", "not a JSON document, it ends at line 1, column 46"},
                    {"null", "the document is null, not an object"},
                };
                LogProbe.start();
                try {
                    for (String[] c : cases) {
                        long conf = engine.GetDefaultConfig();
                        assertTrue(!engine.AddConfig(conf, bytes(c[0])), c[0] + ": AddConfig is false");
                        assertEquals(false, debugGridOf(engine, conf));
                        assertTrue(!noEngine.AddEngineConfig(noEngine.GetDefaultEngineConfig(), bytes(c[0])),
                                   c[0] + ": AddEngineConfig is false");
                        assertTrue(LogProbe.captured("the view document given as text: " + c[1]), c[1]);
                    }
                } finally {
                    LogProbe.stop();
                }
            })
            .check("namedDocumentsComeFromTheResourceFolder", () -> {
                long conf = engine.GetDefaultConfig();
                assertTrue(!engine.AddConfig(conf, "x.json"), "no config/x.json yet");
                Path folder = Files.createTempDirectory("velmara-res-");
                Files.createDirectories(folder.resolve("config"));
                Files.write(folder.resolve("config/x.json"), DEBUG_GRID.getBytes(StandardCharsets.UTF_8));
                // The engine's other files stay where they were.
                for (String sub : new String[] {"shaders", "textures"}) {
                    Files.createSymbolicLink(folder.resolve(sub), Paths.get(setup.resources, sub));
                }
                engine.GetClientSupport().SetResourcePath(folder.toString());
                Files.write(folder.resolve("config/broken.json"), "{\"view\":{}}}".getBytes(StandardCharsets.UTF_8));
                try {
                    assertTrue(engine.AddConfig(conf, "x.json"), "config/x.json read");
                    assertTrue(!engine.AddConfig(conf, "../config/x.json"), "a name leaving the folder");
                    assertTrue(!engine.AddConfig(conf, "broken.json"), "config/broken.json is no document");
                    assertEquals(true, debugGridOf(engine, conf));
                } finally {
                    engine.GetClientSupport().SetResourcePath(setup.resources);
                }
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    static boolean debugGridOf(VelmaraJNI engine, long conf) {
        long view = EngineSetup.view(engine, conf);
        boolean value = EngineProbe.getBool(engine, view, SHOW_DEBUG_GRID);
        engine.DeleteView(view);
        return value;
    }
}
