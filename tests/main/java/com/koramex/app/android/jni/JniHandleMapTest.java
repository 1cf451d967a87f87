package com.koramex.app.android.jni;

import static com.koramex.app.android.jni.FrameProbe.CONF;
import static com.koramex.app.android.jni.FrameProbe.ENGINE;
import static com.koramex.app.android.jni.FrameProbe.ENGINE_CONF;
import static com.koramex.app.android.jni.FrameProbe.GRAPHIC;
import static com.koramex.app.android.jni.FrameProbe.KINDS;
import static com.koramex.app.android.jni.FrameProbe.MODEL;
import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.TestRun;

/**
 * The handle map through natives that use it. The first check needs a fresh
 * process: handles count from 1 across the process's life.
 */
public final class JniHandleMapTest {
    public static void main(String[] args) {
        new TestRun("JniHandleMapTest")
            .check("handlesCountFromOneAcrossKinds", () -> {
                assertEquals(1L, FrameProbe.add(ENGINE_CONF));
                assertEquals(2L, FrameProbe.add(CONF));
                assertEquals(3L, FrameProbe.add(GRAPHIC));
                assertTrue(FrameProbe.lookup(ENGINE_CONF, 1), "engine configuration 1");
                assertTrue(FrameProbe.lookup(CONF, 2), "view configuration 2");
                assertTrue(FrameProbe.lookup(GRAPHIC, 3), "graphic 3");
            })
            .check("handleZeroNamesNothing", () -> {
                for (int kind : KINDS) {
                    assertTrue(!FrameProbe.lookup(kind, 0), "handle 0 under kind " + kind);
                    assertThrows(VelmaraException.class, () -> FrameProbe.require(kind, 0));
                }
            })
            .check("removingTwiceOrAnUnknownHandleChangesNothing", () -> {
                long graphic = FrameProbe.add(GRAPHIC);
                long model = FrameProbe.add(MODEL);
                assertTrue(FrameProbe.remove(GRAPHIC, graphic), "first removal");
                assertTrue(!FrameProbe.remove(GRAPHIC, graphic), "second removal");
                assertTrue(!FrameProbe.remove(MODEL, 1_000_000), "unknown handle");
                assertTrue(!FrameProbe.lookup(GRAPHIC, graphic), "removed graphic");
                assertTrue(FrameProbe.lookup(MODEL, model), "model kept");
                assertEquals(model + 1, FrameProbe.add(GRAPHIC));
            })
            .check("aHandleUnderAnotherKindIsAnUnknownHandle", () -> {
                for (int added : KINDS) {
                    for (int asked : KINDS) {
                        long handle = FrameProbe.add(added);
                        String pair = "added " + added + ", asked " + asked;
                        assertEquals(added == asked, FrameProbe.lookup(asked, handle));
                        if (added == asked) {
                            FrameProbe.require(asked, handle);
                        } else {
                            assertThrows(VelmaraException.class, () -> FrameProbe.require(asked, handle));
                            assertTrue(!FrameProbe.remove(asked, handle), "removed as " + pair);
                        }
                        assertTrue(FrameProbe.lookup(added, handle), "kept after " + pair);
                    }
                }
            })
            .check("theEngineFieldNamesTheEngine", () -> {
                long engine = FrameProbe.add(ENGINE);
                VelmaraJNI jni = new VelmaraJNI(engine, 0);
                FrameProbe.requireEngineOf(jni);
                assertThrows(VelmaraException.class,
                    () -> FrameProbe.requireEngineOf(new VelmaraJNI(FrameProbe.add(CONF), 0)));
                assertTrue(FrameProbe.remove(ENGINE, engine), "engine removed");
                VelmaraException e = assertThrows(VelmaraException.class, () -> FrameProbe.requireEngineOf(jni));
                assertTrue(e.getMessage().contains("requireEngineOf"), e.getMessage());
                assertThrows(NoSuchFieldError.class, () -> FrameProbe.requireEngineOf(new Object()));
            })
            .finish();
    }
}
