package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.TestRun;

/**
 * Two views of one configuration, a main map and a widget beside it, drawn
 * as a host with a surface for each view draws them, each with its own
 * frame calls, and with the all-views calls: routes shown on the widget,
 * then hidden on the main map, are hidden on both, as the host's last call
 * says. On a GL thread with a 256 x 256 target; the views show the town
 * without its sky, and a route of the host's across it.
 */
public final class SharedConfigurationTest {
    static final int SIZE = 256;
    static final int HALF = SIZE / 2;
    static final float DT = 1.0f / 30;

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        double[] centre = EngineLifecycleTest.townCentre();
        new TestRun("SharedConfigurationTest")
            .check("callsOnBothViewsTakeEffectInTheOrderTheHostMadeThem", () -> GlContextLifeTest.onGlThread(() -> {
                for (boolean eachView : new boolean[] {true, false}) {
                    hostOrder(setup, centre, eachView);
                }
            }))
            .finish();
    }

    static void hostOrder(EngineSetup setup, double[] centre, boolean eachView) {
        String frames = eachView ? "each view's frame calls" : "the all-views frame calls";
        long gl = EngineProbe.makeGl(SIZE);
        VelmaraJNI engine = VelmaraJNI.CreateMapEngine(0, setup.resources);
        try {
            engine.GetClientSupport().SetVectorURLProperties(setup.townUrl("/town/vector"), "");
            engine.GetClientSupport().SetTrafficURLProperties(setup.townUrl("/town/traffic?"), "");
            long conf = EngineSetup.conf(engine, "{\"view\": {\"defaults\": {\"show_sky\": false}}}");
            long main = engine.CreateView(conf, 0, 0, HALF, SIZE, EngineSetup.DPI, 1);
            long widget = engine.CreateView(conf, HALF, 0, HALF, SIZE, EngineSetup.DPI, 1);
            assertTrue(main != 0 && widget != 0, "two views");
            for (long view : new long[] {main, widget}) {
                engine.LookAt(view, centre[0], centre[1], 0);
            }
            KxMapClientSupportJNI routes = engine.GetClientSupport();
            routes.SetRouteNewRoute(main, "R", "default", "default");
            routes.SetRouteNewSegment();
            routes.SetRouteNewEdge();
            routes.SetRouteAddPoint(centre[0] - 0.01, centre[1], 0);
            routes.SetRouteAddPoint(centre[0] + 0.01, centre[1], 0);
            routes.SetRequestResult(1);
            engine.ReloadRoute(main, "R");

            Runnable frame = eachView
                ? () -> {
                    engine.UpdateAndRenderAndBuild(main, DT);
                    engine.UpdateAndRenderAndBuild(widget, DT);
                }
                : () -> engine.UpdateAndRenderAndBuild(DT);
            Runnable untilComplete = () -> EngineSetup.framesUntil(frame, "both views complete with " + frames,
                () -> complete(engine, main) && complete(engine, widget));
            untilComplete.run();
            byte[] shown = picture(engine);
            engine.DiableAllRoutes(main);
            untilComplete.run();
            byte[] hidden = picture(engine);
            assertTrue(GlContextLifeTest.differing(shown, hidden) > 0.005, "the route shows on the views");

            engine.EnableAllRoutes(widget);
            engine.DiableAllRoutes(main);
            untilComplete.run();
            GlContextLifeTest.assertSamePicture(hidden, picture(engine), "routes hidden last, with " + frames);
        } finally {
            VelmaraJNI.DestroyMapEngine(engine);
            EngineProbe.dropGl(gl);
        }
    }

    static boolean complete(VelmaraJNI engine, long view) {
        Object[] out = new Object[1];
        return engine.GetViewState(view, out) && ((VelmaraJNI.EngineState) out[0]).sceneComplete;
    }

    static byte[] picture(VelmaraJNI engine) {
        return engine.GetBitmapSnapshot(0, 0, SIZE, SIZE).pixels;
    }
}
