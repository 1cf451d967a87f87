package com.koramex.app.android.jni;

import static com.koramex.testing.Assert.assertEquals;
import static com.koramex.testing.Assert.assertThrows;
import static com.koramex.testing.Assert.assertTrue;

import com.koramex.testing.LogProbe;
import com.koramex.testing.TestRun;
import com.koramex.testing.TileServerProbe;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;

/** The data-source settings of an engine, against loopback servers. */
public final class ClientSupportTest {
    /** The built-in imagery access key, which must appear in no log line. */
    static final String IMAGERY_KEY = "Vm7rK2pQx9LtN4wZc8HsJ3dFb6YgA1eU-o5RiT0nXqMvW2kPj8CzLh4GsD9fBa3E";

    public static void main(String[] args) throws Exception {
        EngineSetup setup = new EngineSetup();
        VelmaraJNI engine = setup.engine();
        KxMapClientSupportJNI support = engine.GetClientSupport();
        int[] places = {0};
        new TestRun("ClientSupportTest")
            .check("vectorTilesComeFromTheBaseUrlWithItsSuffix", () -> {
                support.SetVectorURLProperties(setup.townUrl("/town/suffixed"), "key=v1&x=2");
                long view = viewAtANewPlace(engine, places);
                String request = awaitRequest(engine, setup.townPort, "GET /town/suffixed/");
                assertTrue(request.split("\n")[0].endsWith("?key=v1&x=2"), request);
                engine.DeleteView(view);
            })
            .check("addressesTheParserRefusesAreNotTakenAndSaySo", () -> {
                support.SetVectorURLProperties(setup.townUrl("/town/vector"), "");
                String[] refused = {"http://:" + setup.townPort + "/town/other", "HTTPS:/127.0.0.1:" + setup.townPort,
                    "http://127.0.0.1:" + setup.townPort + " /town/other"};
                LogProbe.start();
                try {
                    for (String url : refused) {
                        support.SetVectorURLProperties(url, "key=SECRET");
                        support.SetTrafficURLProperties(url, "key=SECRET");
                    }
                    List<String> lines = new ArrayList<>();
                    for (LogProbe.Line line : LogProbe.lines()) {
                        assertTrue(!line.text.contains("SECRET"), "logged: " + line);
                        lines.add(line.text);
                    }
                    for (String setter : new String[] {"SetVectorURLProperties", "SetTrafficURLProperties"}) {
                        for (String url : refused) {
                            String said = setter + " \"" + url + "\" refused: it ";
                            assertEquals(1L, lines.stream().filter(l -> l.contains(said)).count());
                        }
                    }
                } finally {
                    LogProbe.stop();
                }
                TileServerProbe.clearLog(setup.townPort);
                long view = viewAtANewPlace(engine, places);
                awaitRequest(engine, setup.townPort, "GET /town/vector/");
                for (String request : TileServerProbe.requests(setup.townPort)) {
                    assertTrue(!request.startsWith("GET /town/other"), "asked: " + request);
                }
                engine.DeleteView(view);
            })
            .check("theHttpProxyCarriesItsCredentialsAndNoLogShowsThem", () -> {
                support.SetVectorURLProperties(setup.townUrl("/town/vector"), "");
                int stub = TileServerProbe.startStub();
                LogProbe.start();
                try {
                    support.EnableHttpProxy("127.0.0.1", stub, "u1", "pw-secret-9");
                    long proxied = viewAtANewPlace(engine, places);
                    String request = awaitRequest(engine, stub, "GET http://127.0.0.1:" + setup.townPort + "/");
                    assertTrue(request.contains("\nProxy-Authorization: Basic dTE6cHctc2VjcmV0LTk="), request);
                    for (LogProbe.Line line : LogProbe.lines()) {
                        for (String secret : new String[] {"u1:", "pw-secret-9", IMAGERY_KEY}) {
                            assertTrue(!line.text.contains(secret), "logged: " + line);
                        }
                    }
                    engine.DeleteView(proxied);
                } finally {
                    LogProbe.stop();
                }
                support.DisableHttpProxy();
                TileServerProbe.clearLog(stub);
                TileServerProbe.clearLog(setup.townPort);
                long direct = viewAtANewPlace(engine, places);
                awaitRequest(engine, setup.townPort, "GET /town/vector/");
                for (String request : TileServerProbe.requests(stub)) {
                    assertTrue(!request.startsWith("GET http://127.0.0.1:" + setup.townPort + "/town/vector/"),
                        "still proxied: " + request);
                }
                engine.DeleteView(direct);
            })
            .check("routesNeedAViewAndStrayPiecesChangeNothing", () -> {
                VelmaraJNI viewless = setup.engine();
                KxMapClientSupportJNI routes = viewless.GetClientSupport();
                assertThrows(VelmaraException.class, () -> routes.SetRouteNewRoute(1, "R", "default", "default"));
                routes.SetRouteAddPoint(1, 2, 3);
                routes.SetRouteNewEdge();
                routes.SetRequestResult(1);
                assertEquals(0L, routesIn(viewless));

                long view = EngineSetup.view(viewless, viewless.GetDefaultConfig());
                routes.SetRouteAddPoint(9, 9, 9);
                routes.SetRouteNewRoute(view, "R", "default", "default");
                routes.SetRouteNewSegment();
                routes.SetRouteNewEdge();
                routes.SetRouteAddPoint(52.5, 13.25, 0);
                routes.SetRouteAddPoint(52.5, 13.5, 0);
                routes.SetRequestResult(1);
                List<String> calls = Arrays.asList(EngineProbe.committedRoutes(viewless));
                assertEquals(1L, calls.stream().filter(c -> c.equals("NewRoute R default")).count());
                assertEquals(2L, calls.stream().filter(c -> c.startsWith("AddPoint")).count());
                assertTrue(calls.stream().noneMatch(c -> c.startsWith("AddPoint 9")), calls.toString());

                routes.SetRouteNewRoute(view + 1000, "S", "default", "default");
                routes.SetRequestResult(2);
                assertEquals(1L, routesIn(viewless));
                routes.SetRouteClear();
                assertEquals(0L, routesIn(viewless));
            })
            .check("settersRefuseNullStringsAndTakeUnsignedCounts", () -> {
                TestRun.Check[] refused = {
                    () -> support.SetVectorURLProperties(null, ""),
                    () -> support.SetVectorURLProperties("http://127.0.0.1:1", null),
                    () -> support.SetTrafficURLProperties(null, ""),
                    () -> support.SetLandmarkDataBaseURL(null),
                    () -> support.EnableHttpProxy("127.0.0.1", 1, null, "p"),
                    () -> support.SetRouteNewRoute(1, null, "default", "default"),
                };
                for (TestRun.Check call : refused) {
                    assertThrows(VelmaraException.class, call);
                }
                support.SetLandmarkDataBaseURL(setup.townUrl("/town/landmark"));
                support.CacheSetCapacityObjects(-1);
                support.CacheSetCapacityBytes(Long.MAX_VALUE);
                support.CacheSetCapacityBytes(1 << 20);
            })
            .check("enginesAreDestroyed", setup::destroyAll)
            .finish();
    }

    /** How many routes the engine's route store has committed. */
    static long routesIn(VelmaraJNI engine) {
        return Arrays.stream(EngineProbe.committedRoutes(engine)).filter(c -> c.startsWith("NewRoute")).count();
    }

    /** A new full-target view looking at a place no earlier view showed, so its tiles are new. */
    static long viewAtANewPlace(VelmaraJNI engine, int[] places) {
        int place = ++places[0];
        String json = String.format(Locale.ROOT,
            "{\"view\":{\"default_lat\":%.3f,\"default_lon\":%.3f}}", 10.0 + 7 * place, -40.0 + 11 * place);
        return EngineSetup.view(engine, EngineSetup.conf(engine, json));
    }

    /** Runs frames until the server received a request starting with the text; returns it. */
    static String awaitRequest(VelmaraJNI engine, int port, String start) {
        List<String> found = new ArrayList<>();
        EngineSetup.framesUntil(engine, start + " on port " + port, () -> {
            for (String request : TileServerProbe.requests(port)) {
                if (request.startsWith(start)) {
                    found.add(request);
                    return true;
                }
            }
            return false;
        });
        return found.get(0);
    }
}
