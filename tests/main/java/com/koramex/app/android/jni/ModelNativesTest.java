package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** Binary models, model annotations and shape models on a real engine. */
public final class ModelNativesTest {
    /** One polygon of three points. */
    static final String SHAPES = "{\"shapes\": [{\"type\": 0, \"path\": ["
        + "{\"lat\": 37.386, \"lon\": -122.005, \"alt\": 0}, {\"lat\": 37.387, \"lon\": -122.005, \"alt\": 0},"
        + "{\"lat\": 37.387, \"lon\": -122.004, \"alt\": 0}], \"attribute\": {\"scretchFactor\": 1,"
        + " \"textureResourceHeight\": 64, \"textureResourceWidth\": 64, \"lineWidth\": 1, \"color\": 255}}]}";

    static int member(String json, String name) {
        Matcher m = Pattern.compile("\"" + name + "\":\\s*(-?\\d+)").matcher(json);
        assertTrue(m.find(), name + " in " + json);
        return Integer.parseInt(m.group(1));
    }

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        new TestRun("ModelNativesTest")
            .check("modelsWithoutContentPlaceNothing", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                LogProbe.start();
                try {
                    long empty = engine.AddModel("");
                    assertTrue(empty != 0, "a handle");
                    assertEquals(0L, engine.AddModelAnnotation(view, -1, empty, 0, 0, 0));
                    assertTrue(LogProbe.captured("KxMapEngine::AddModelAnnotation(): null model"), "null model logged");
                } finally {
                    LogProbe.stop();
                }
                long noData = engine.AddModel(new byte[8], 0);
                assertEquals(0L, engine.AddModelAnnotation(view, -1, noData, 0, 0, 0, 5));
                assertTrue(!engine.RemoveModel(noData), "a handle without a model");
                assertTrue(!engine.RemoveModel(noData), "and it is gone");
                long graphic = engine.AddAnnotationGraphic("");
                assertEquals(0L, engine.AddModelAnnotation(view, -1, graphic, 0, 0, 0));
                assertTrue(!engine.RemoveModel(graphic), "a graphic is no model");
                assertEquals(0L, engine.AddModelAnnotation(view, -1, 987654321L, 0, 0, 0));
            })
            .check("aModelFileIsRemovedOnce", () -> {
                VelmaraJNI engine = setup.engine();
                long model = engine.AddModel("tower.bin");
                assertTrue(engine.RemoveModel(model), "removed");
                assertTrue(!engine.RemoveModel(model), "once");
            })
            .check("shapeModelsFromJson", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long before = engine.AddAnnotationGraphic("");
                String result = engine.AddShapeModel(view, SHAPES);
                long shape = member(result, "modelId");
                assertEquals(before + 1, shape);
                assertEquals(1, member(result, "canvasId"));
                assertTrue(result.contains("\n"), "the formatted layout");
                assertEquals(-1L, engine.AddModelInstance(view, shape + 1000));
                assertEquals(0L, engine.AddModelInstance(view + 5, shape));
                long second = engine.AddModelInstance(view, shape);
                assertEquals(2L, second);
                engine.UpdateAndRenderAndBuild(0);
                assertTrue(engine.SetModelAlphaValue(shape, 256), "alpha 0");
                assertTrue(engine.SetModelAlphaValue(shape, -1), "alpha 255");
                assertTrue(engine.RemoveModelInstance(view, second), "instance removed");
                assertTrue(!engine.RemoveModelInstance(view + 5, second), "no such view");
                assertEquals(null, engine.RemoveShapeModel(view, result));
                engine.UpdateAndRenderAndBuild(0);
                assertEquals(0L, engine.AddModelInstance(view, shape));
                assertTrue(!engine.SetModelAlphaValue(shape, 3), "the model has gone");
                assertEquals(null, engine.RemoveShapeModel(view, "not json"));
                assertEquals(null, engine.RemoveShapeModel(view, "{\"modelId\": 1}"));
                assertThrows(VelmaraException.class, () -> engine.SetModelAlphaValue(before, 3));
                assertThrows(VelmaraException.class,
                    () -> engine.RemoveShapeModel(view, "{\"modelId\": 987654, \"canvasId\": 1}"));
                String unplaced = engine.AddShapeModel(view + 5, SHAPES);
                assertEquals(0, member(unplaced, "canvasId"));
            })
            .check("alphaKeepsTheLowEightBits", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long shape = AnnotationProbe.addShapeModel(engine, SHAPES);
                assertTrue(engine.AddModelInstance(view, shape) > 0, "placed");
                assertEquals(255, AnnotationProbe.shapeAlpha(shape));
                // The alpha reaches a model once the view has baked it.
                EngineSetup.framesUntil(engine, "alpha 256 as 0", () -> {
                    assertTrue(engine.SetModelAlphaValue(shape, 256), "set");
                    engine.UpdateAndRenderAndBuild(0);
                    return AnnotationProbe.shapeAlpha(shape) == 0;
                });
                assertTrue(engine.SetModelAlphaValue(shape, -1), "set");
                engine.Update(0);
                assertEquals(255, AnnotationProbe.shapeAlpha(shape));
                assertTrue(engine.SetModelAlphaValue(shape, 0x1234580), "set");
                engine.Update(0);
                assertEquals(0x80, AnnotationProbe.shapeAlpha(shape));
            })
            .check("modelAnnotationsTakeConsecutiveIds", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                long model = engine.AddModel("tower.bin");
                long first = engine.AddModelAnnotation(view, 3, model, 100, 200, 0);
                assertEquals(first + 1, engine.AddModelAnnotation(view, 3, model, 100, 200, 0, 0x123456789L));
                assertTrue(engine.EnableAnnotation(first), "an annotation handle like any other");
                assertEquals(0L, engine.AddModelAnnotation(view + 5, 3, model, 100, 200, 0));
            })
            .check("refusals", () -> {
                VelmaraJNI engine = setup.engine();
                long view = EngineSetup.view(engine, engine.GetDefaultConfig());
                TestRun.Check[] refused = {
                    () -> engine.AddModel(new byte[8], 9),
                    () -> engine.AddModel(new byte[8], -1),
                    () -> engine.AddModel(null, 0),
                    () -> engine.AddModel("../../etc/passwd"),
                    () -> engine.AddModel("tower.bin\u0000"),
                    () -> engine.AddModel((String) null),
                    () -> engine.AddShapeModel(view, "{\"shapes\": ["),
                    () -> engine.AddShapeModel(view, "{\"other\": 1}"),
                    () -> engine.AddShapeModel(view, null),
                    () -> engine.RemoveShapeModel(view, null),
                };
                for (int i = 0; i < refused.length; i++) {
                    VelmaraException e = assertThrows(VelmaraException.class, refused[i]);
                    assertTrue(e.getMessage() != null && !e.getMessage().isEmpty(), "case " + i + " says why");
                }
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }
}
