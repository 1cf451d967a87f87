package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicReference;

/**
 * Engines through their GL context's whole life, as an Android app lives
 * it: destroyed from the UI thread, the surface lost and made again, map
 * surfaces on GL threads of their own, a snapshot asked off the GL thread.
 * Each GL thread makes its own headless context with a 256 x 256 target;
 * the views show the town without its sky, whose light follows the clock.
 */
public final class GlContextLifeTest {
    static final int SIZE = 256;

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        double[] centre = EngineLifecycleTest.townCentre();
        new TestRun("GlContextLifeTest")
            .check("enginesDestroyedOnTheUiThreadLeaveNoGlObjectInTheContext",
                () -> onGlThread(() -> destroyedOnTheUiThread(setup, centre)))
            .check("anOldEngineDestroyedInANewContextLeavesTheNewMapAlone",
                () -> onGlThread(() -> oldEngineInNewContext(setup, centre)))
            .check("mapsOnTwoGlThreadsDrawAndGoWithoutTouchingTheOther", () -> twoGlThreads(setup, centre))
            .check("fourGlThreadsMakeDrawAndDestroyEngines", () -> fourGlThreads(setup, centre))
            .finish();
    }

    /** One engine with one full-target view of the town. */
    static final class Map {
        final VelmaraJNI engine;
        final long view;

        Map(EngineSetup setup, double[] centre) {
            engine = VelmaraJNI.CreateMapEngine(0, setup.resources);
            assertTrue(engine != null, "an engine");
            engine.GetClientSupport().SetVectorURLProperties(setup.townUrl("/town/vector"), "");
            engine.GetClientSupport().SetTrafficURLProperties(setup.townUrl("/town/traffic?"), "");
            long conf = EngineSetup.conf(engine, "{\"view\": {\"defaults\": {\"show_sky\": false}}}");
            view = engine.CreateView(conf, 0, 0, SIZE, SIZE, EngineSetup.DPI, 1);
            assertTrue(view != 0, "a view");
            engine.LookAt(view, centre[0], centre[1], 0);
        }

        void frames(int count) {
            for (int i = 0; i < count; i++) {
                engine.UpdateAndRenderAndBuild(1.0f / 30);
            }
        }

        boolean complete() {
            Object[] out = new Object[1];
            return engine.GetViewState(view, out) && ((VelmaraJNI.EngineState) out[0]).sceneComplete;
        }

        /** Frames until complete. */
        Map untilComplete() {
            EngineSetup.framesUntil(engine, "the scene complete", this::complete);
            return this;
        }

        byte[] picture() {
            return engine.GetBitmapSnapshot(0, 0, SIZE, SIZE).pixels;
        }

        void destroy() {
            VelmaraJNI.DestroyMapEngine(engine);
        }
    }

    /** Runs the body on a thread of its own, which makes its GL contexts itself. */
    static void onGlThread(TestRun.Check body) throws Exception {
        AtomicReference<Throwable> failure = new AtomicReference<>();
        Thread thread = new Thread(() -> {
            try {
                body.run();
            } catch (Throwable t) {
                failure.set(t);
            }
        });
        thread.start();
        thread.join();
        if (failure.get() != null) {
            throw new AssertionError("GL thread", failure.get());
        }
    }

    /** The share of pixels with a channel more than 8 apart. */
    static double differing(byte[] a, byte[] b) {
        assertEquals(a.length, b.length);
        int count = 0;
        for (int p = 0; p < a.length; p += 4) {
            for (int c = 0; c < 4; c++) {
                if (Math.abs((a[p + c] & 0xff) - (b[p + c] & 0xff)) > 8) {
                    count++;
                    break;
                }
            }
        }
        return count / (a.length / 4.0);
    }

    static void assertSamePicture(byte[] expected, byte[] actual, String what) {
        double share = differing(expected, actual);
        assertTrue(share <= 0.005, what + ": " + (share * 100) + " % of the pixels differ");
    }

    static String live() {
        return Arrays.toString(EngineProbe.liveGlObjects());
    }

    /**
     * An app's onDestroy on its UI thread, over and over: each round the GL
     * thread makes an engine with a view and draws 12 frames, and another
     * thread destroys it. Once the context has drawn a frame since, it holds
     * what it held after the first round.
     */
    static void destroyedOnTheUiThread(EngineSetup setup, double[] centre) throws Exception {
        long gl = EngineProbe.makeGl(SIZE);
        String after = null;
        for (int round = 0; round < 5; round++) {
            Map map = new Map(setup, centre);
            map.frames(12);
            Thread ui = new Thread(map::destroy);
            ui.start();
            ui.join();
            EngineProbe.releaseUnused();
            if (round == 0) {
                after = live();
            } else {
                assertEquals(after, live());
            }
        }
        EngineProbe.dropGl(gl);
    }

    /**
     * The surface lost and made again, and the app makes a new engine in the
     * new context: the old engine, destroyed there, deletes none of the new
     * context's objects, and the new map stays as it was. A snapshot off the
     * GL thread is refused.
     */
    static void oldEngineInNewContext(EngineSetup setup, double[] centre) throws Exception {
        long lost = EngineProbe.makeGl(SIZE);
        Map old = new Map(setup, centre).untilComplete();
        EngineProbe.dropGl(lost);
        long made = EngineProbe.makeGl(SIZE);
        Map map = new Map(setup, centre).untilComplete();
        byte[] picture = map.picture();
        String objects = live();
        old.destroy();
        assertEquals(objects, live());
        map.frames(10);
        assertTrue(map.complete(), "the new map still complete");
        assertSamePicture(picture, map.picture(), "the new map");

        AtomicReference<Throwable> offThread = new AtomicReference<>();
        Thread ui = new Thread(() -> offThread.set(assertThrows(VelmaraException.class, map::picture)));
        ui.start();
        ui.join();
        assertTrue(offThread.get().getMessage().contains("GetBitmapSnapshot"), offThread.get().getMessage());
        map.destroy();
        EngineProbe.dropGl(made);
    }

    /**
     * Two map surfaces, each on a GL thread with a context of its own: both
     * complete with one picture; the first is destroyed on its own thread,
     * leaving its context as before it, while the second draws on as it did.
     */
    static void twoGlThreads(EngineSetup setup, double[] centre) throws Exception {
        CompletableFuture<byte[]> firstPicture = new CompletableFuture<>();
        CompletableFuture<byte[]> secondPicture = new CompletableFuture<>();
        CountDownLatch destroy = new CountDownLatch(1);
        CountDownLatch destroyed = new CountDownLatch(1);
        String[] firstContext = new String[2];
        Object[] secondAfter = new Object[2];
        Thread first = new Thread(() -> run(firstPicture, () -> {
            long gl = EngineProbe.makeGl(SIZE);
            new Map(setup, centre).destroy();
            firstContext[0] = live();
            Map map = new Map(setup, centre).untilComplete();
            firstPicture.complete(map.picture());
            destroy.await();
            map.destroy();
            firstContext[1] = live();
            destroyed.countDown();
            EngineProbe.dropGl(gl);
        }));
        Thread second = new Thread(() -> run(secondPicture, () -> {
            long gl = EngineProbe.makeGl(SIZE);
            Map map = new Map(setup, centre).untilComplete();
            secondPicture.complete(map.picture());
            destroyed.await();
            map.frames(30);
            secondAfter[0] = map.picture();
            secondAfter[1] = map.complete();
            map.destroy();
            EngineProbe.dropGl(gl);
        }));
        first.start();
        second.start();
        byte[] one = firstPicture.get();
        byte[] two = secondPicture.get();
        destroy.countDown();
        first.join();
        second.join();
        assertNoThreadFailed();
        assertSamePicture(one, two, "the two maps");
        assertEquals(firstContext[0], firstContext[1]);
        assertEquals(Boolean.TRUE, secondAfter[1]);
        assertSamePicture(two, (byte[]) secondAfter[0], "the second map after the first went");
    }

    /**
     * Four GL threads, each with its context, make an engine, draw 6 frames
     * and destroy it, round after round; last, each draws the town until
     * complete. No GL call fails, each context ends as it began, and the four
     * pictures are one.
     */
    static void fourGlThreads(EngineSetup setup, double[] centre) throws Exception {
        List<CompletableFuture<byte[]>> pictures = new ArrayList<>();
        List<Thread> threads = new ArrayList<>();
        LogProbe.start();
        try {
            for (int t = 0; t < 4; t++) {
                CompletableFuture<byte[]> picture = new CompletableFuture<>();
                pictures.add(picture);
                threads.add(new Thread(() -> run(picture, () -> {
                    long gl = EngineProbe.makeGl(SIZE);
                    new Map(setup, centre).destroy();
                    String before = live();
                    for (int round = 0; round < 8; round++) {
                        Map map = new Map(setup, centre);
                        map.frames(6);
                        map.destroy();
                        assertEquals(before, live());
                    }
                    Map map = new Map(setup, centre).untilComplete();
                    picture.complete(map.picture());
                    map.destroy();
                    EngineProbe.dropGl(gl);
                })));
            }
            threads.forEach(Thread::start);
            for (Thread thread : threads) {
                thread.join();
            }
            assertNoThreadFailed();
            byte[] first = pictures.get(0).get();
            for (CompletableFuture<byte[]> picture : pictures) {
                assertSamePicture(first, picture.get(), "a GL thread's map");
            }
            for (LogProbe.Line line : LogProbe.lines()) {
                assertTrue(!line.text.contains("OpenGLError"), line.text);
            }
        } finally {
            LogProbe.stop();
        }
    }

    /** Failures of the GL threads, checked once they have ended. */
    static final List<Throwable> FAILURES = new java.util.concurrent.CopyOnWriteArrayList<>();

    /** Runs the body; its failure completes the future exceptionally and is kept. */
    static void run(CompletableFuture<byte[]> result, TestRun.Check body) {
        try {
            body.run();
        } catch (Throwable t) {
            FAILURES.add(t);
            result.completeExceptionally(t);
        }
    }

    static void assertNoThreadFailed() {
        if (!FAILURES.isEmpty()) {
            AssertionError error = new AssertionError("a GL thread failed", FAILURES.get(0));
            FAILURES.clear();
            throw error;
        }
    }
}
