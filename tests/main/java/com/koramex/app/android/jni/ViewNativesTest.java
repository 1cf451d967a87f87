package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.EngineSetup.DPI;
import static com.koramex.app.android.jni.EngineSetup.SIZE;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import com.koramex.testing.TileServerProbe;

/** Views, render-buffer objects, frames, view state and snapshots on Mesa. */
public final class ViewNativesTest {
    /** Nothing but the ground: no vehicle, ADI line, scale bar or sky. */
    static final String GROUND_ONLY = "{\"view\":{\"defaults\":{\"show_car\":false,\"show_adi\":false,"
        + "\"show_map_scale\":false,\"show_sky\":false}}}";

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("ViewNativesTest")
            .check("viewIdsCountFromOneAndAreNeverReused", () -> {
                VelmaraJNI engine = setup.engine();
                long conf = engine.GetDefaultConfig();
                assertEquals(1L, EngineSetup.view(engine, conf));
                assertEquals(2L, EngineSetup.view(engine, conf));
                assertTrue(engine.DeleteView(1), "view 1 deleted");
                assertTrue(!engine.DeleteView(1), "view 1 gone");
                assertEquals(3L, EngineSetup.view(engine, conf));
                assertTrue(!engine.EnableView(1) && !engine.DisableView(1), "a deleted view stays unknown");
                assertTrue(!engine.ResizeView(1, 0, 0, 10, 10), "no resize of a deleted view");
                assertTrue(engine.ResizeView(2, 0, 0, 32, 32) && engine.ResizeView(2, 0, 0, 32, 32, 320, 2),
                    "resize");
                assertEquals(0L, engine.CreateView(123456, 0, 0, SIZE, SIZE, DPI, 1));
            })
            .check("aZeroSideBecomesOneWithAWarning", () -> {
                VelmaraJNI engine = setup.engine();
                LogProbe.start();
                try {
                    assertTrue(engine.CreateView(engine.GetDefaultConfig(), 0, 0, 0, SIZE, DPI, 1) != 0, "view");
                    boolean warned = false;
                    for (LogProbe.Line line : LogProbe.lines()) {
                        warned |= line.text.contains(
                            "Will not create a viewport with width or height == 0... Setting to 1");
                    }
                    assertTrue(warned, "the warning");
                } finally {
                    LogProbe.stop();
                }
            })
            .check("stateAfterAnUpdate", () -> {
                VelmaraJNI engine = setup.engine();
                long conf = engine.GetDefaultConfig();
                long plain = EngineSetup.view(engine, conf);
                long zoomed = engine.CreateView(conf, 5f, 0, 0, SIZE, SIZE, DPI, 1);
                engine.Update(0);
                VelmaraJNI.EngineState[] states = new VelmaraJNI.EngineState[2];
                for (int i = 0; i < 2; i++) {
                    Object[] out = new Object[1];
                    assertTrue(engine.GetViewState(i == 0 ? zoomed : plain, out), "state");
                    states[i] = (VelmaraJNI.EngineState) out[0];
                    for (int reserved : states[i].reserved) {
                        assertEquals(0, reserved);
                    }
                    assertTrue(states[i].alwaysTrue, "argument 25");
                }
                assertEquals(5f, states[0].zoom);
                assertEquals(3f, states[1].zoom);
                Object[] untouched = {"sentinel"};
                assertTrue(!engine.GetViewState(999, untouched), "unknown view");
                assertEquals("sentinel", untouched[0]);
            })
            .check("tilesThatFailAreCountedAndKeepTheSceneIncomplete", () -> {
                VelmaraJNI engine = setup.engine();
                int down = TileServerProbe.startAnswering(500);
                engine.GetClientSupport().SetVectorURLProperties("http://127.0.0.1:" + down + "/vector", "");
                engine.GetClientSupport().SetTrafficURLProperties("", "");
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                EngineSetup.framesUntil(engine, "tiles counted failed", () -> {
                    VelmaraJNI.EngineState state = state(engine, view);
                    assertTrue(!state.sceneComplete, "complete while tiles load");
                    return state.failedTiles > 0;
                });
                for (int frame = 0; frame < 60; frame++) {
                    engine.UpdateAndRenderAndBuild(1.0f / 30);
                    VelmaraJNI.EngineState state = state(engine, view);
                    assertTrue(!state.sceneComplete, "complete over failed tiles");
                    assertTrue(state.failedTiles > 0, "the failures still count");
                    assertEquals(0, state.refusedTiles);
                    assertTrue(state.awaitedTiles >= state.failedTiles, "a retry may mend them");
                    assertEquals(4, state.reserved.length);
                }
            })
            .check("unsafeSizesAreRefused", () -> {
                VelmaraJNI engine = setup.engine();
                long conf = engine.GetDefaultConfig();
                long view = EngineSetup.view(engine, conf);
                TestRun.Check[] refused = {
                    () -> engine.CreateView(conf, 0, 0, -1, SIZE, DPI, 1),
                    () -> engine.CreateView(conf, 0, 0, SIZE, -64, DPI, 1),
                    () -> engine.CreateView(conf, 4f, 0, 0, -1, SIZE, DPI, 1),
                    () -> engine.CreateView(conf, 0, 0, SIZE, SIZE, DPI, 0),
                    () -> engine.CreateView(conf, 0, 0, SIZE, SIZE, -DPI, 1),
                    () -> engine.CreateView(conf, 0, 0, SIZE, SIZE, Float.NaN, 1),
                    () -> engine.CreateView(conf, 0, 0, SIZE, SIZE, Float.MAX_VALUE, Float.MIN_VALUE),
                    () -> engine.CreateView(conf, 4f, 0, 0, SIZE, SIZE, DPI, 0),
                    () -> engine.ResizeView(view, 0, 0, -1, SIZE),
                    () -> engine.ResizeView(view, 0, 0, SIZE, Integer.MIN_VALUE),
                    () -> engine.ResizeView(view, 0, 0, SIZE, SIZE, DPI, 0),
                    () -> engine.ResizeView(view, 0, 0, SIZE, SIZE, 0, 1),
                    () -> engine.CreateRenderBufferObject(-1, SIZE),
                    () -> engine.CreateRenderBufferObject(SIZE, -1),
                    () -> engine.GetBitmapSnapshot(0, 0, -1, 1),
                    () -> engine.GetBitmapSnapshot(0, 0, 1, -1),
                    () -> engine.GetBitmapSnapshot(0, 0, 46341, 46341),
                    () -> engine.GetBitmapSnapshot(0, 0, Integer.MAX_VALUE, 1),
                };
                for (int i = 0; i < refused.length; i++) {
                    VelmaraException e = assertThrows(VelmaraException.class, refused[i]);
                    assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "case " + i + " says why");
                }
                // Nothing was made on the way.
                assertEquals(view + 1, EngineSetup.view(engine, conf));
                assertEquals(1L, engine.CreateRenderBufferObject(SIZE, SIZE));
            })
            .check("renderBufferObjectsStepThroughTheirStates", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.Update(0);
                long rbo = engine.CreateRenderBufferObject(SIZE, SIZE);
                assertEquals(1, engine.GetRenderBufferObjectStatus(rbo));
                assertEquals(0, engine.GetRenderBufferObjectStatus(rbo + 100));
                assertTrue(!engine.UnBindRenderBufferObject(rbo), "unbind of a new object");
                engine.Render(view);
                assertEquals(2, engine.GetRenderBufferObjectStatus(rbo));
                assertTrue(!engine.UnBindRenderBufferObject(rbo), "unbind in state 2");
                assertTrue(engine.BindRenderBufferObject(rbo), "bind");
                assertEquals(3, engine.GetRenderBufferObjectStatus(rbo));
                assertTrue(!engine.BindRenderBufferObject(rbo), "second bind");
                EngineSetup.framesUntil(engine, "the bound state", () -> {
                    engine.Render(view);
                    return engine.GetRenderBufferObjectStatus(rbo) == 4;
                });
                assertTrue(engine.UnBindRenderBufferObject(rbo), "unbind");
                assertEquals(5, engine.GetRenderBufferObjectStatus(rbo));
                engine.Render(view);
                assertEquals(2, engine.GetRenderBufferObjectStatus(rbo));
                assertTrue(engine.DeleteRenderBufferObject(rbo), "delete");
                assertTrue(!engine.DeleteRenderBufferObject(rbo), "delete again");
                assertEquals(0, engine.GetRenderBufferObjectStatus(rbo));
                EngineProbe.bindGlTarget();
            })
            .check("renderWithEveryViewDisabledCarriesOutNoRequest", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                assertTrue(engine.DisableView(view), "disable");
                engine.Update(0);
                long rbo = engine.CreateRenderBufferObject(SIZE, SIZE);
                engine.Render();
                assertEquals(1, engine.GetRenderBufferObjectStatus(rbo));
                engine.Render(view);
                assertEquals(2, engine.GetRenderBufferObjectStatus(rbo));
            })
            .check("snapshotsReadTheCurrentTarget", () -> {
                VelmaraJNI engine = setup.engine();
                VelmaraJNI.KxBitmap small = engine.GetBitmapSnapshot(0, 0, 2, 1);
                assertEquals(8, small.pixels.length);
                assertEquals(2, small.width);
                assertEquals(1, small.height);
                assertEquals(4, small.format);
                long view = EngineSetup.view(engine, EngineSetup.conf(engine, GROUND_ONLY));
                engine.UpdateAndRender(0);
                VelmaraJNI.KxBitmap full = engine.GetBitmapSnapshot(0, 0, SIZE, SIZE);
                assertEquals(SIZE * SIZE * 4, full.pixels.length);
                byte[] ground = {(byte) 235, (byte) 230, (byte) 220, (byte) 255};
                for (int i = 0; i < full.pixels.length; i++) {
                    if (full.pixels[i] != ground[i % 4]) {
                        throw new AssertionError("pixel " + i / 4 + " channel " + i % 4 + " is "
                            + (full.pixels[i] & 0xff));
                    }
                }
                assertTrue(engine.DeleteView(view), "view deleted");
            })
            .check("framesForOneViewAndTheTerrainGrid", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                engine.SetTerrainGridResolution(7);
                engine.Build();
                engine.Build(view);
                engine.Update(view, 0.1f);
                engine.UpdateAndRender(view, 0.1f);
                engine.UpdateAndRenderAndBuild(view, 0.1f);
                engine.UpdateAndRenderAndBuild(0.1f);
                engine.Render(view + 1000);
                engine.Update(view + 1000, 0.1f);
                Object[] out = new Object[1];
                assertTrue(engine.GetViewState(view, out), "state");
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    static VelmaraJNI.EngineState state(VelmaraJNI engine, long view) {
        Object[] out = new Object[1];
        assertTrue(engine.GetViewState(view, out), "state");
        return (VelmaraJNI.EngineState) out[0];
    }
}
