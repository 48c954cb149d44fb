// A font file imported by the page's script is its bytes as Base64 text (the build's loader for the extension).
declare module '*.woff2' {
  const base64: string;
  export default base64;
}
