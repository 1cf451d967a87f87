package com.koramex.app.android.jni;

import com.koramex.modules.Foundation;
import com.koramex.testing.TestRun;
import com.koramex.testing.TileServerProbe;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.atomic.AtomicReference;
import java.util.function.BooleanSupplier;

/**
 * What the engine tests share: the data folders set through the Foundation
 * natives (temporary ones), a GL context on the main thread, the town's
 * loopback server, and the engines made, destroyed before the JVM ends so
 * that no data-source thread outlives the library's state.
 */
final class EngineSetup {
    /** The 64 x 64 target of the GL probe. */
    static final int SIZE = 64;
    static final float DPI = 160;

    final String resources = EngineProbe.sourceResources();
    final int townPort;
    private final List<VelmaraJNI> engines = new ArrayList<>();

    EngineSetup() throws IOException {
        Path data = Files.createTempDirectory("velmara-jni-");
        data.toFile().deleteOnExit();
        Path cache = Files.createDirectories(data.resolve("cache"));
        Path storage = Files.createDirectories(data.resolve("storage"));
        Foundation.nativeSetDataCachePath(cache.toString());
        Foundation.nativeSetDataStoragePath(storage.toString());
        EngineProbe.startGl();
        townPort = TileServerProbe.startTown();
    }

    /** "http://127.0.0.1:<port>" + path on the town's server. */
    String townUrl(String path) {
        return "http://127.0.0.1:" + townPort + path;
    }

    /** A new engine from the built-in defaults, its vector tiles on the town's server. */
    VelmaraJNI engine() {
        return engine(0);
    }

    VelmaraJNI engine(long engineConf) {
        VelmaraJNI engine = keep(VelmaraJNI.CreateMapEngine(engineConf, resources));
        engine.GetClientSupport().SetVectorURLProperties(townUrl("/town/vector"), "");
        engine.GetClientSupport().SetTrafficURLProperties(townUrl("/town/traffic?"), "");
        return engine;
    }

    VelmaraJNI keep(VelmaraJNI engine) {
        if (engine == null) {
            throw new AssertionError("no engine");
        }
        engines.add(engine);
        return engine;
    }

    /** A view configuration with the JSON document merged in. */
    static long conf(VelmaraJNI engine, String json) {
        long conf = engine.GetDefaultConfig();
        if (!json.isEmpty() && !engine.AddConfig(conf, bytes(json))) {
            throw new AssertionError("configuration refused: " + json);
        }
        return conf;
    }

    /** A full-target view of the configuration. */
    static long view(VelmaraJNI engine, long conf) {
        long view = engine.CreateView(conf, 0, 0, SIZE, SIZE, DPI, 1);
        if (view == 0) {
            throw new AssertionError("no view");
        }
        return view;
    }

    static byte[] bytes(String text) {
        return text.getBytes(StandardCharsets.UTF_8);
    }

    /** Runs frames of the engine until the condition holds; fails after 30 s. */
    static void framesUntil(VelmaraJNI engine, String what, BooleanSupplier condition) {
        framesUntil(() -> engine.UpdateAndRenderAndBuild(1.0f / 30), what, condition);
    }

    /** The same with the host's own frame calls. */
    static void framesUntil(Runnable frame, String what, BooleanSupplier condition) {
        long deadline = System.nanoTime() + 30_000_000_000L;
        while (!condition.getAsBoolean()) {
            if (System.nanoTime() > deadline) {
                throw new AssertionError("timed out waiting for " + what);
            }
            frame.run();
            Thread.yield();
        }
    }

    /**
     * Runs the host's calls on a thread of their own while this thread runs
     * frames of the engine, until they end; their failure fails the caller.
     */
    static void whileFramesRun(VelmaraJNI engine, TestRun.Check host) throws InterruptedException {
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Thread thread = new Thread(() -> {
            try {
                host.run();
            } catch (Throwable t) {
                failure.set(t);
            }
        });
        thread.start();
        while (thread.isAlive()) {
            engine.UpdateAndRender(1.0f / 60);
        }
        thread.join();
        if (failure.get() != null) {
            throw new AssertionError("host thread", failure.get());
        }
    }

    /** Destroys every engine made; call last, on the GL thread. */
    void destroyAll() {
        for (VelmaraJNI engine : engines) {
            VelmaraJNI.DestroyMapEngine(engine);
        }
        engines.clear();
    }
}
