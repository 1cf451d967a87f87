import com.koramex.app.android.jni.VelmaraJNI;
import com.koramex.headless.HeadlessGl;
import com.koramex.modules.Foundation;
import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import javax.imageio.ImageIO;

/**
 * The smallest Java host of the map engine: an engine over a vector tile
 * service, one top-down view, frames until the view reports its scene
 * complete, and the picture as a PNG.
 *
 *   java-host <vector tile URL> <latitude> <longitude> <picture.png>
 *
 * The download caches go to ./cache and ./storage of the working directory;
 * the engine's glyph source finds the label fonts in the resource folder's
 * fonts/.
 */
public final class JavaHost {
    static final int WIDTH = 512;
    static final int HEIGHT = 512;

    public static void main(String[] args) throws Exception {
        if (args.length != 4) {
            fail("usage: java-host <vector tile URL> <latitude> <longitude> <picture.png>");
        }
        if (!HeadlessGl.open(WIDTH, HEIGHT)) {
            fail("no OpenGL ES 2.0 context");
        }
        Path work = Paths.get("").toAbsolutePath();
        Foundation.nativeSetDataCachePath(Files.createDirectories(work.resolve("cache")).toString());
        Foundation.nativeSetDataStoragePath(Files.createDirectories(work.resolve("storage")).toString());

        VelmaraJNI engine = VelmaraJNI.CreateMapEngine(0, System.getProperty("velmara.resources"));
        if (engine == null) {
            fail("no engine");
        }
        engine.GetClientSupport().SetVectorURLProperties(args[0], "");
        long conf = engine.GetDefaultConfig();
        // Straight down on the point, without the sky.
        String view = "{\"view\": {\"default_lat\": " + args[1] + ", \"default_lon\": " + args[2]
                + ", \"default_zoom\": 2.0, \"default_declination_2d\": -90.0,"
                + " \"default_declination_3d\": -90.0, \"defaults\": {\"show_sky\": false}}}";
        // False when the document could not be read at all; the log says where.
        if (!engine.AddConfig(conf, view.getBytes(StandardCharsets.UTF_8))) {
            fail("the view document was not merged");
        }
        long id = engine.CreateView(conf, 0, 0, WIDTH, HEIGHT, 160, 1);

        // Frames until the view has drawn everything it asked for. Tiles whose
        // download failed are asked for again on their back-off and keep the
        // scene incomplete meanwhile; a server that refuses them for good is
        // not waited for.
        long deadline = System.nanoTime() + 60_000_000_000L;
        Object[] out = new Object[1];
        VelmaraJNI.EngineState state;
        do {
            engine.UpdateAndRenderAndBuild(1.0f / 30);
            if (!engine.GetViewState(id, out)) {
                fail("the view is gone");
            }
            state = (VelmaraJNI.EngineState) out[0];
            if (state.failedTiles > 0 && state.refusedTiles == state.failedTiles && state.awaitedTiles == 0) {
                fail("the tile server refuses " + state.refusedTiles
                        + " tiles (HTTP 401 or 403): check its URL and key");
            }
            if (System.nanoTime() > deadline) {
                fail(state.failedTiles > 0
                        ? state.failedTiles + " tiles failed to download within 60 s: is the tile server up?"
                        : "the scene did not complete within 60 s");
            }
        } while (!state.sceneComplete);

        // RGBA, bottom row first.
        VelmaraJNI.KxBitmap bitmap = engine.GetBitmapSnapshot(0, 0, WIDTH, HEIGHT);
        BufferedImage image = new BufferedImage(WIDTH, HEIGHT, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                int at = ((HEIGHT - 1 - y) * WIDTH + x) * 4;
                int r = bitmap.pixels[at] & 0xff, g = bitmap.pixels[at + 1] & 0xff;
                int b = bitmap.pixels[at + 2] & 0xff, a = bitmap.pixels[at + 3] & 0xff;
                image.setRGB(x, y, (a << 24) | (r << 16) | (g << 8) | b);
            }
        }
        VelmaraJNI.DestroyMapEngine(engine);
        if (!ImageIO.write(image, "png", new File(args[3]))) {
            fail("cannot write the picture");
        }
    }

    private static void fail(String what) {
        System.err.println("java-host: " + what);
        System.exit(1);
    }
}
